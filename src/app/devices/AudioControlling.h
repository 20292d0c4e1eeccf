#pragma once

#include "app/devices/AudioControlError.h"
#include "app/devices/AudioFailure.h"
#include "app/devices/AudioOutput.h"

#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace wyndlark {

// Volume and mute of the audio output devices. Main thread, except the change handler.
class AudioControlling {
public:
    virtual ~AudioControlling() = default;

    // The default output device.
    [[nodiscard]] virtual std::expected<AudioOutput, AudioFailure> read() = 0;
    // The output device with this identifier; AudioDeviceMissingError when it is not present.
    [[nodiscard]] virtual std::expected<AudioOutput, AudioFailure>
    read(const QString& deviceUID) = 0;
    // Sets the volume, then the mute state, of the device with this identifier, or of the default
    // output when it is absent.
    [[nodiscard]] virtual std::expected<void, AudioFailure>
    apply(float volume, bool muted, const std::optional<QString>& deviceUID) = 0;
    [[nodiscard]] virtual std::expected<void, AudioFailure> mute(const QString& deviceUID) = 0;
    // Calls `handler`, possibly from another thread, whenever the system's list of audio devices
    // changes. Fails with "watch output devices" when the system refuses the registration.
    [[nodiscard]] virtual std::expected<void, AudioControlError>
    onDevicesChanged(std::function<void()> handler) = 0;
};

} // namespace wyndlark
