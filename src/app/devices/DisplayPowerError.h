#pragma once

#include <QString>

namespace wyndlark {

// A failure of the display or keyboard-backlight control; `what` is the whole message.
struct DisplayPowerError {
    QString what;

    [[nodiscard]] QString description() const { return what; }

    bool operator==(const DisplayPowerError&) const = default;
};

} // namespace wyndlark
