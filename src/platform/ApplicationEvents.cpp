/*
 * Bridges the simulated workspace to Qt signals. `wake` raises a counter in the workspace's wake
 * document, and an instance that called `watchWakes` turns each change of that document into
 * `didWake`. Termination requests go to whatever handler was set last.
 */
#include "platform/ApplicationEvents.h"

#include "runtime/MainThread.h"

#include <QJsonObject>

namespace wyndlark::platform {

ApplicationEvents::ApplicationEvents(QString root, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root)) {}

ApplicationEvents::~ApplicationEvents() = default;

ApplicationEvents& ApplicationEvents::shared() {
    runtime::assertMainThread();
    // Allocated once and never deleted, so it outlives anything that still refers to it during
    // exit.
    static auto* events = new ApplicationEvents;
    return *events;
}

std::expected<void, QString> ApplicationEvents::watchWakes() {
    // A second call keeps the running watcher instead of starting another one.
    if (m_watcher) {
        return {};
    }
    auto watcher =
        std::make_unique<SimStateWatcher>(SimState(QString::fromLatin1(kConcern), m_root));
    connect(watcher.get(), &SimStateWatcher::changed, this, [this](const QString& name) {
        if (name == QLatin1StringView(kWakeDocument)) {
            emit didWake();
        }
    });
    if (auto started = watcher->start(); !started) {
        return started;
    }
    // Kept only after a successful start, so a failed start leaves the object unwatched and a
    // later call can retry.
    m_watcher = std::move(watcher);
    return {};
}

void ApplicationEvents::setTerminationHandler(std::function<void()> handler) {
    m_terminate = std::move(handler);
}

void ApplicationEvents::terminate() {
    if (m_terminate) {
        m_terminate();
    }
}

std::expected<void, QString> ApplicationEvents::wake(const QString& root) {
    // Every wake is a write, so that the watcher sees each one.
    return SimState(QString::fromLatin1(kConcern), root)
        .update(QString::fromLatin1(kWakeDocument), [](QJsonObject& document) {
            document.insert(QStringLiteral("wakes"),
                            document.value(QStringLiteral("wakes")).toInteger() + 1);
            return true;
        });
}

} // namespace wyndlark::platform
