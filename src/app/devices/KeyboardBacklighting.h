#pragma once

#include "app/devices/DisplayPowerError.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// The built-in keyboard backlight. Main thread.
class KeyboardBacklighting {
public:
    virtual ~KeyboardBacklighting() = default;

    // The level, 0 to 1, of the first built-in keyboard; absent when it has no backlight.
    [[nodiscard]] virtual std::expected<std::optional<float>, DisplayPowerError>
    readBrightness() = 0;
    // Sets every built-in keyboard's backlight; the level is clamped to 0 to 1.
    [[nodiscard]] virtual std::expected<void, DisplayPowerError> setBrightness(float level) = 0;
    // The system has suppressed or dimmed the backlight by itself.
    [[nodiscard]] virtual bool isSuppressedOrDimmed() = 0;
    // Why the backlight cannot be controlled on this system; absent when it can.
    [[nodiscard]] virtual std::optional<QString> refusal() = 0;
};

} // namespace wyndlark
