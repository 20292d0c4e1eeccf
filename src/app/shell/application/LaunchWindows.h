#pragma once

#include "platform/UserDefaults.h"

#include <QString>
#include <functional>

namespace wyndlark {

// Which window opens by itself at launch, after the setup assistant has read the permissions: the
// setup window on the first launch and at every launch while setup is incomplete; once setup is
// complete, the settings window once, and only once, while no hotspot network is named. Both
// flags live in the user defaults and only ever go from absent to true.
class LaunchWindows {
public:
    static constexpr const char* kSetupShown = "setupAssistantShown";
    static constexpr const char* kHotspotSetupShown = "hotspotSetupShown";

    // `hotspotSSID` is asked each time; the two actions show the windows.
    LaunchWindows(platform::UserDefaults defaults, std::function<QString()> hotspotSSID,
                  std::function<void()> showSetup, std::function<void()> showSettings);

    // The setup assistant has been refreshed at launch.
    void afterSetupRefresh(bool setupComplete) const;
    // The settings window, once, while no hotspot network is named; also when setup finishes.
    void openSettingsForHotspotIfNeeded() const;

private:
    platform::UserDefaults m_defaults;
    std::function<QString()> m_hotspotSSID;
    std::function<void()> m_showSetup;
    std::function<void()> m_showSettings;
};

} // namespace wyndlark
