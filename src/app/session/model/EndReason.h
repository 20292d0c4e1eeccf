#pragma once

#include <QString>
#include <optional>

namespace wyndlark {

// Why a session ends. Its raw value, in files and log lines, is its case name.
enum class EndReason {
    timer,               // the deadline passed, or the launch found an expired session
    user,                // the user ended it; also a retried quit
    quit,                // the application is quitting
    batteryFloor,        // the battery fell below the end floor
    batteryUnreadable,   // the battery could not be read for too long
    thermalCritical,     // the Mac is critically hot
    agentsIdle,          // the coding agents were idle
    backstop,            // the launch found a journal to restore without a session
    recoveryUnavailable, // the launch could not disable sleep again for a valid session
    startFailed,         // a start could not disable sleep
};

[[nodiscard]] QString rawValue(EndReason reason);
// Absent for a text that is not exactly a case name ("Quit" is none).
[[nodiscard]] std::optional<EndReason> endReasonFromRawValue(const QString& text);

} // namespace wyndlark
