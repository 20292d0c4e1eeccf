#include "runtime/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wyndlark::runtime {

namespace {

// Never destroyed: a worker thread may still post while static objects are torn down.
std::mutex& gate() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

QObject* g_receiver = nullptr;

// A child of the application object, so it goes when the application does; after that nothing
// is posted any more.
class Receiver final : public QObject {
public:
    using QObject::QObject;
    ~Receiver() override {
        std::lock_guard lock(gate());
        g_receiver = nullptr;
    }
};

void installReceiver() {
    std::lock_guard lock(gate());
    g_receiver = new Receiver(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installReceiver)

namespace {

struct Workers {
    std::mutex mutex;
    std::condition_variable none;
    int running = 0;
};

// Never destroyed, for the same reason as the gate.
Workers& workers() {
    static auto* w = new Workers;
    return *w;
}

} // namespace

void WorkerCount::started() {
    std::lock_guard lock(workers().mutex);
    ++workers().running;
}

void WorkerCount::finished() {
    std::lock_guard lock(workers().mutex);
    if (--workers().running == 0) {
        workers().none.notify_all();
    }
}

bool WorkerCount::waitForNone(int limitMs) {
    std::unique_lock lock(workers().mutex);
    return workers().none.wait_for(lock, std::chrono::milliseconds(limitMs),
                                   [] { return workers().running == 0; });
}

void WorkerCount::drain(int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!waitForNone(10) && waited.elapsed() < limitMs) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

bool postToMainThread(std::function<void()> fn) {
    std::lock_guard lock(gate());
    if (g_receiver == nullptr) {
        return false;
    }
    QMetaObject::invokeMethod(g_receiver, std::move(fn), Qt::QueuedConnection);
    return true;
}

#ifndef NDEBUG
void assertMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() != app->thread()) {
        qFatal("a main-thread-only object was used from another thread");
    }
}
#endif

} // namespace wyndlark::runtime
