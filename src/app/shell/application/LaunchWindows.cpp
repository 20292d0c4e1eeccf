#include "app/shell/application/LaunchWindows.h"

namespace wyndlark {

LaunchWindows::LaunchWindows(platform::UserDefaults defaults, std::function<QString()> hotspotSSID,
                             std::function<void()> showSetup, std::function<void()> showSettings)
    : m_defaults(std::move(defaults))
    , m_hotspotSSID(std::move(hotspotSSID))
    , m_showSetup(std::move(showSetup))
    , m_showSettings(std::move(showSettings)) {}

void LaunchWindows::afterSetupRefresh(bool setupComplete) const {
    if (setupComplete && m_defaults.boolValue(QString::fromLatin1(kSetupShown))) {
        openSettingsForHotspotIfNeeded();
        return;
    }
    (void)m_defaults.set(QString::fromLatin1(kSetupShown), platform::PropertyListValue(true));
    m_showSetup();
}

void LaunchWindows::openSettingsForHotspotIfNeeded() const {
    // A name of white space alone names no network.
    if (!m_hotspotSSID().trimmed().isEmpty()) {
        return;
    }
    if (m_defaults.boolValue(QString::fromLatin1(kHotspotSetupShown))) {
        return;
    }
    // Set before showing, so that a window that fails to show is not shown again at each launch.
    (void)m_defaults.set(QString::fromLatin1(kHotspotSetupShown),
                         platform::PropertyListValue(true));
    m_showSettings();
}

} // namespace wyndlark
