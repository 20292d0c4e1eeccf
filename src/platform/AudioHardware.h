#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace wyndlark::platform {

using AudioObjectID = std::uint32_t;
using OSStatus = std::int32_t;

// A property selector or scope as the audio system spells it: four characters in one number.
[[nodiscard]] constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

struct AudioPropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = 0;
    std::uint32_t element = 0;
};

// One output device of the simulated machine.
struct AudioDeviceRecord {
    AudioObjectID id = 0;
    QString uid;
    std::optional<QString> name; // absent: the device's name cannot be read
    float volume = 0.5f;
    bool muted = false;

    bool operator==(const AudioDeviceRecord&) const = default;
};

// The simulated machine's audio system, kept in <root>/sim/audio/devices.json: the default
// output device, the devices, and a failure status injected per property operation ("get vmvc",
// "set mute", "get dOut", "listen dev#", ...). A machine that never wrote it has one device, the
// built-in speakers, as its default output.
struct AudioSystemState {
    static constexpr const char* kConcern = "audio";
    static constexpr const char* kDocument = "devices.json";
    static constexpr const char* kBuiltInSpeakers = "BuiltInSpeakerDevice";

    AudioObjectID defaultOutput = 0; // 0: none
    std::vector<AudioDeviceRecord> devices;
    std::map<QString, OSStatus> faults;

    [[nodiscard]] static AudioSystemState fresh();
    [[nodiscard]] static AudioSystemState fromJson(const QJsonObject& document);
    [[nodiscard]] QJsonObject toJson() const;
    // `root` is the platform root (platform::root() by default). The fresh state when none is
    // stored; fails with a text for people when the stored one cannot be read.
    [[nodiscard]] static std::expected<AudioSystemState, QString> read(const QString& root = {});

    [[nodiscard]] AudioDeviceRecord* device(AudioObjectID id);
    [[nodiscard]] const AudioDeviceRecord* device(AudioObjectID id) const;
};

// The audio system's property calls, as the application makes them, on the simulated machine.
// Each gives 0 or the audio system's status of the failure; a state that cannot be read is the
// unspecified error. Any thread.
class AudioHardware {
public:
    AudioHardware() = delete;

    static constexpr AudioObjectID kSystemObject = 1;
    static constexpr std::uint32_t kScopeGlobal = fourCharCode("glob");
    static constexpr std::uint32_t kScopeOutput = fourCharCode("outp");
    static constexpr std::uint32_t kDefaultOutputDevice = fourCharCode("dOut");
    static constexpr std::uint32_t kTranslateUIDToDevice = fourCharCode("uidd");
    static constexpr std::uint32_t kDevices = fourCharCode("dev#");
    static constexpr std::uint32_t kVirtualMainVolume = fourCharCode("vmvc");
    static constexpr std::uint32_t kMute = fourCharCode("mute");
    static constexpr std::uint32_t kDeviceUID = fourCharCode("uid ");
    static constexpr std::uint32_t kObjectName = fourCharCode("lnam");

    static constexpr OSStatus kBadObjectError = static_cast<OSStatus>(fourCharCode("!obj"));
    static constexpr OSStatus kUnknownPropertyError = static_cast<OSStatus>(fourCharCode("who?"));
    static constexpr OSStatus kUnspecifiedError = static_cast<OSStatus>(fourCharCode("what"));

    // A device id property of the system object: the default output device, or the device with
    // the UID `qualifier` (0 when there is none: not an error).
    [[nodiscard]] static OSStatus getDeviceID(AudioObjectID object,
                                              const AudioPropertyAddress& address,
                                              const QString* qualifier, AudioObjectID& out);
    [[nodiscard]] static OSStatus getFloat(AudioObjectID object,
                                           const AudioPropertyAddress& address, float& out);
    [[nodiscard]] static OSStatus setFloat(AudioObjectID object,
                                           const AudioPropertyAddress& address, float value);
    [[nodiscard]] static OSStatus
    getUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t& out);
    [[nodiscard]] static OSStatus
    setUInt32(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t value);
    // A text property; `out` stays absent when the call succeeds without giving a text.
    [[nodiscard]] static OSStatus getString(AudioObjectID object,
                                            const AudioPropertyAddress& address,
                                            std::optional<QString>& out);
    // Calls `listener` on the main thread whenever the system's list of devices changes (a device
    // is added or removed; a volume, a mute or the default output is no change of the list). The
    // listener lives as long as the process. Main thread.
    [[nodiscard]] static OSStatus addDevicesListener(AudioObjectID object,
                                                     const AudioPropertyAddress& address,
                                                     std::function<void()> listener);
};

} // namespace wyndlark::platform
