#pragma once

#include <QString>

namespace wyndlark {

// The output device with this identifier is not present.
struct AudioDeviceMissingError {
    QString deviceUID;

    [[nodiscard]] QString description() const {
        return QStringLiteral("output device ") + deviceUID + QStringLiteral(" is not connected");
    }

    bool operator==(const AudioDeviceMissingError&) const = default;
};

} // namespace wyndlark
