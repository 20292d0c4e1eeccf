/*
 * Reads and writes the volume and mute state of an audio output device through
 * platform::AudioHardware properties. Each public call first resolves a device id, either the
 * system's default output or one translated from a UID, and passes any lookup error back
 * unchanged. read then gathers volume, mute, UID and name, while apply and mute write properties.
 * The class has no members, so every call resolves the device afresh and nothing carries over
 * between calls.
 */
#include "app/devices/CoreAudioControl.h"

namespace wyndlark {

namespace {

using platform::AudioHardware;
using platform::AudioObjectID;
using platform::AudioPropertyAddress;
using platform::OSStatus;

// Volume and mute are addressed in the output scope; the device lookups, UID, name and device list
// are in the global scope.
constexpr AudioPropertyAddress kDefaultOutput{AudioHardware::kDefaultOutputDevice,
                                              AudioHardware::kScopeGlobal, 0};
constexpr AudioPropertyAddress kDeviceForUID{AudioHardware::kTranslateUIDToDevice,
                                             AudioHardware::kScopeGlobal, 0};
constexpr AudioPropertyAddress kVolume{AudioHardware::kVirtualMainVolume,
                                       AudioHardware::kScopeOutput, 0};
constexpr AudioPropertyAddress kMute{AudioHardware::kMute, AudioHardware::kScopeOutput, 0};
constexpr AudioPropertyAddress kUID{AudioHardware::kDeviceUID, AudioHardware::kScopeGlobal, 0};
constexpr AudioPropertyAddress kName{AudioHardware::kObjectName, AudioHardware::kScopeGlobal, 0};
constexpr AudioPropertyAddress kDevices{AudioHardware::kDevices, AudioHardware::kScopeGlobal, 0};

// At or below 0 is 0, above 1 is 1; a value that is not a number is no volume at all.
float clampedVolume(float volume) {
    // Worked: 1.5 gives 1, 0.3 stays 0.3 and -0.2 gives 0, so the write in apply always gets a
    // value from 0 to 1.
    return volume > 1.0f ? 1.0f : volume > 0.0f ? volume : 0.0f;
}

std::unexpected<AudioFailure> failed(const char* what, OSStatus status) {
    return std::unexpected(AudioFailure(AudioControlError{QString::fromLatin1(what), status}));
}

} // namespace

std::expected<AudioObjectID, AudioFailure> CoreAudioControl::defaultDevice() {
    AudioObjectID device = 0;
    const OSStatus status =
        AudioHardware::getDeviceID(AudioHardware::kSystemObject, kDefaultOutput, nullptr, device);
    // A call that succeeds but yields id 0 still fails, carrying status 0, so a machine with no
    // default output reads as an error rather than as device 0.
    if (status != 0 || device == 0) {
        return failed("default output device", status);
    }
    return device;
}

std::expected<AudioObjectID, AudioFailure> CoreAudioControl::device(const QString& deviceUID) {
    AudioObjectID device = 0;
    const OSStatus status =
        AudioHardware::getDeviceID(AudioHardware::kSystemObject, kDeviceForUID, &deviceUID, device);
    if (status != 0) {
        return failed("look up output device", status);
    }
    // Status 0 with id 0 means the UID named no device. It is reported as AudioDeviceMissingError,
    // a different error from a failed call.
    if (device == 0) {
        return std::unexpected(AudioFailure(AudioDeviceMissingError{deviceUID}));
    }
    return device;
}

std::expected<AudioOutput, AudioFailure> CoreAudioControl::output(AudioObjectID device) {
    AudioOutput output;
    if (const OSStatus status = AudioHardware::getFloat(device, kVolume, output.volume);
        status != 0) {
        return failed("read volume", status);
    }
    std::uint32_t muted = 0;
    if (const OSStatus status = AudioHardware::getUInt32(device, kMute, muted); status != 0) {
        return failed("read mute", status);
    }
    output.muted = muted != 0;
    // The identifier read back, not the one asked for: it is what the device calls itself.
    std::optional<QString> uid;
    const OSStatus uidStatus = AudioHardware::getString(device, kUID, uid);
    // A successful call that yields no string is also a failure, with status 0.
    if (uidStatus != 0 || !uid) {
        return failed("read device UID", uidStatus);
    }
    output.deviceUID = *uid;
    std::optional<QString> name;
    // The name is optional: a failed read is not an error and leaves name as AudioOutput's
    // default.
    if (AudioHardware::getString(device, kName, name) == 0) {
        output.name = name;
    }
    return output;
}

std::expected<AudioOutput, AudioFailure> CoreAudioControl::read() {
    const auto found = defaultDevice();
    if (!found) {
        return std::unexpected(found.error());
    }
    return output(*found);
}

std::expected<AudioOutput, AudioFailure> CoreAudioControl::read(const QString& deviceUID) {
    const auto found = device(deviceUID);
    if (!found) {
        return std::unexpected(found.error());
    }
    return output(*found);
}

std::expected<void, AudioFailure> CoreAudioControl::apply(float volume, bool muted,
                                                          const std::optional<QString>& deviceUID) {
    // Without a UID the default output is used. With a UID that no longer names a device, nothing
    // is written and the missing-device error comes back.
    const auto found = deviceUID ? device(*deviceUID) : defaultDevice();
    if (!found) {
        return std::unexpected(found.error());
    }
    if (const OSStatus status = AudioHardware::setFloat(*found, kVolume, clampedVolume(volume));
        status != 0) {
        // The mute state stays as it was: half a restore is not written.
        return failed("set volume", status);
    }
    // Mute is written only after the volume write succeeded; if this write fails, the new volume
    // stays in place.
    if (const OSStatus status = AudioHardware::setUInt32(*found, kMute, muted ? 1 : 0);
        status != 0) {
        return failed("set mute", status);
    }
    return {};
}

// Sets only mute, leaving volume as it is, and needs a UID: there is no fallback to the default
// output.
std::expected<void, AudioFailure> CoreAudioControl::mute(const QString& deviceUID) {
    const auto found = device(deviceUID);
    if (!found) {
        return std::unexpected(found.error());
    }
    if (const OSStatus status = AudioHardware::setUInt32(*found, kMute, 1); status != 0) {
        return failed("mute", status);
    }
    return {};
}

std::expected<void, AudioControlError>
CoreAudioControl::onDevicesChanged(std::function<void()> handler) {
    // The handler is moved into the listener and called with no arguments. A failed registration
    // returns a plain AudioControlError, not an AudioFailure.
    const OSStatus status = AudioHardware::addDevicesListener(
        AudioHardware::kSystemObject, kDevices, [handler = std::move(handler)] { handler(); });
    if (status != 0) {
        return std::unexpected(AudioControlError{QStringLiteral("watch output devices"), status});
    }
    return {};
}

} // namespace wyndlark
