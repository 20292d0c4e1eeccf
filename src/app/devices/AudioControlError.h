#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark {

// A step of the audio control that the system refused: `what` names it ("set volume", "set mute",
// "watch output devices"), `status` is the system's status code.
struct AudioControlError {
    QString what;
    std::int32_t status = 0;

    [[nodiscard]] QString description() const {
        return what + QStringLiteral(" failed (OSStatus ") + QString::number(status) +
               QLatin1Char(')');
    }

    bool operator==(const AudioControlError&) const = default;
};

} // namespace wyndlark
