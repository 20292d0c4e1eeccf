#include "platform/LookMonitor.h"

#include "platform/PlatformRoot.h"
#include "runtime/MainThread.h"

namespace wyndlark::platform {

LookMonitor::LookMonitor(QString root, QObject* parent)
    : QObject(parent)
    , m_root(root.isEmpty() ? platform::root() : std::move(root))
    , m_settings(LookSettings::read(m_root))
    , m_watcher(std::make_unique<SimStateWatcher>(LookSettings::store(m_root))) {
    runtime::assertMainThread();
    connect(m_watcher.get(), &SimStateWatcher::changed, this, [this](const QString& name) {
        if (name == QLatin1String(LookSettings::kDocument)) {
            reread();
        }
    });
    // Without a watch the views keep the look they started with; nothing else depends on it.
    (void)m_watcher->start();
    // A change written between the first read and the start of the watch is not lost.
    reread();
}

LookMonitor::~LookMonitor() = default;

void LookMonitor::reread() {
    LookSettings settings = LookSettings::read(m_root);
    if (settings == m_settings) {
        return;
    }
    m_settings = std::move(settings);
    emit changed(m_settings);
}

} // namespace wyndlark::platform
