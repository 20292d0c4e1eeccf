#include "runtime/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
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
