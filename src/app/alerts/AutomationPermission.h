#pragma once

#include <QString>

namespace wyndlark {

enum class AutomationStatus { granted, denied, notDetermined, targetNotRunning, unknown };

// Whether the system lets this application control Messages.
class AutomationPermission {
public:
    AutomationPermission() = delete;

    // The Automation list of Privacy & Security in System Settings.
    [[nodiscard]] static const QString& settingsUrl();
    // Asks the system; with `ask`, it may ask the user. When Messages is not running it is launched
    // hidden (waiting at most 5 s, then 1 s more) and the system is asked again. Blocks for up to
    // about six seconds: never call it on the main thread.
    [[nodiscard]] static AutomationStatus check(bool ask);
};

} // namespace wyndlark
