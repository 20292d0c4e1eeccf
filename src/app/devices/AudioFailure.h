#pragma once

#include "app/devices/AudioControlError.h"
#include "app/devices/AudioDeviceMissingError.h"

#include <QString>
#include <variant>

namespace wyndlark {

// Why an audio operation failed: the device is not connected, or a step was refused.
class AudioFailure {
public:
    using Value = std::variant<AudioDeviceMissingError, AudioControlError>;

    AudioFailure(AudioDeviceMissingError error)
        : m_value(std::move(error)) {}
    AudioFailure(AudioControlError error)
        : m_value(std::move(error)) {}

    [[nodiscard]] const Value& value() const { return m_value; }

    // The error when it is of that kind, else null.
    template <typename E>
    [[nodiscard]] const E* as() const {
        return std::get_if<E>(&m_value);
    }

    [[nodiscard]] QString description() const {
        return std::visit([](const auto& error) { return error.description(); }, m_value);
    }

    friend bool operator==(const AudioFailure&, const AudioFailure&) = default;

private:
    Value m_value;
};

} // namespace wyndlark
