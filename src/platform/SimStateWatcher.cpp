#include "platform/SimStateWatcher.h"

#include <QDir>
#include <utility>

namespace wyndlark::platform {

SimStateWatcher::SimStateWatcher(SimState state, QObject* parent)
    : QObject(parent)
    , m_state(std::move(state)) {}

SimStateWatcher::~SimStateWatcher() {
    stop();
}

std::expected<void, QString> SimStateWatcher::start() {
    if (isWatching()) {
        return {};
    }
    if (!QDir().mkpath(m_state.folder())) {
        return std::unexpected(QStringLiteral("could not create ") + m_state.folder());
    }
    auto hub = InotifyHub::forThisThread();
    if (!hub) {
        return std::unexpected(QStringLiteral("could not start watching ") + m_state.folder());
    }
    const auto watch = hub->watch(m_state.folder(), [this](const QString& name) {
        // Only documents are state; the temporary files of atomic writes are not.
        if (name.endsWith(QStringLiteral(".json"))) {
            emit changed(name);
        }
    });
    if (!watch) {
        return std::unexpected(QStringLiteral("could not start watching ") + m_state.folder());
    }
    m_hub = std::move(hub);
    m_watch = *watch;
    return {};
}

void SimStateWatcher::stop() {
    // Taken out first: dropping the last user ends the hub, which may be delivering right now.
    const std::shared_ptr<InotifyHub> hub = std::exchange(m_hub, nullptr);
    if (hub) {
        hub->unwatch(m_watch);
    }
}

} // namespace wyndlark::platform
