/*
 * Turns changes in the power folder into calls of one callback: the watcher reports each changed
 * document and only the power-sources file passes the filter.
 */
#include "platform/PowerSourceNotification.h"

#include "platform/PowerSources.h"

namespace wyndlark::platform {

PowerSourceNotification::PowerSourceNotification(std::function<void()> callback)
    : m_watcher(SimState(QString::fromLatin1(PowerSources::kConcern)))
    , m_callback(std::move(callback)) {
    connect(&m_watcher, &SimStateWatcher::changed, this, [this](const QString& name) {
        if (name == QLatin1String(PowerSources::kFile)) {
            m_callback();
        }
    });
}

PowerSourceNotification::~PowerSourceNotification() = default;

void PowerSourceNotification::stop() {
    m_watcher.stop();
}

std::unique_ptr<PowerSourceNotification>
PowerSourceNotification::create(std::function<void()> callback) {
    // Built with new because the constructor is private; the connection is made before the watcher
    // starts, so every change reported after the start reaches the callback.
    std::unique_ptr<PowerSourceNotification> source(
        new PowerSourceNotification(std::move(callback)));
    if (!source->m_watcher.start()) {
        return nullptr;
    }
    return source;
}

} // namespace wyndlark::platform
