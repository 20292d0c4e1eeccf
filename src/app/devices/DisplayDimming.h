#pragma once

#include "app/devices/DisplayPowerError.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// The built-in display's brightness and sleep. Main thread.
class DisplayDimming {
public:
    virtual ~DisplayDimming() = default;

    // The brightness, 0 to 1, of the first display whose brightness can be changed.
    [[nodiscard]] virtual std::expected<float, DisplayPowerError> readBrightness() = 0;
    // Sets that display's brightness; the level is clamped to 0 to 1.
    [[nodiscard]] virtual std::expected<void, DisplayPowerError> setBrightness(float level) = 0;
    // Asks the display to go idle (dark) now.
    [[nodiscard]] virtual std::expected<void, DisplayPowerError> requestSleep() = 0;
    // Declares user activity so that a sleeping display wakes; a failure is only logged.
    virtual void wake() = 0;
    [[nodiscard]] virtual bool isAsleep() = 0;
    // Why the display's brightness cannot be controlled on this system; absent when it can.
    [[nodiscard]] virtual std::optional<QString> refusal() = 0;
};

} // namespace wyndlark
