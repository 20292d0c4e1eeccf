#pragma once

#include "app/devices/AudioControlling.h"
#include "platform/AudioHardware.h"

namespace wyndlark {

// The live AudioControlling, on the audio system's properties. Keeps no state: every call asks
// the system afresh, so it may be called from any thread.
class CoreAudioControl final : public AudioControlling {
public:
    CoreAudioControl() = default;

    [[nodiscard]] std::expected<AudioOutput, AudioFailure> read() override;
    [[nodiscard]] std::expected<AudioOutput, AudioFailure> read(const QString& deviceUID) override;
    [[nodiscard]] std::expected<void, AudioFailure>
    apply(float volume, bool muted, const std::optional<QString>& deviceUID) override;
    [[nodiscard]] std::expected<void, AudioFailure> mute(const QString& deviceUID) override;
    [[nodiscard]] std::expected<void, AudioControlError>
    onDevicesChanged(std::function<void()> handler) override;

private:
    [[nodiscard]] static std::expected<platform::AudioObjectID, AudioFailure> defaultDevice();
    [[nodiscard]] static std::expected<platform::AudioObjectID, AudioFailure>
    device(const QString& deviceUID);
    [[nodiscard]] static std::expected<AudioOutput, AudioFailure>
    output(platform::AudioObjectID device);
};

} // namespace wyndlark
