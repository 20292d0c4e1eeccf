#pragma once

#include "platform/AudioHardware.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The simulated machine's audio outputs, as a person plugs and unplugs them.
class AudioDevices {
public:
    AudioDevices() = delete;

    // Connects an output device (it becomes the default output when there is none); a UID that is
    // already connected fails.
    [[nodiscard]] static std::expected<void, QString> add(const QString& root, const QString& uid,
                                                          float volume, bool muted,
                                                          const std::optional<QString>& name);
    // Disconnects it; when it was the default output, the first device left becomes it.
    [[nodiscard]] static std::expected<void, QString> remove(const QString& root,
                                                             const QString& uid);
    [[nodiscard]] static std::expected<void, QString> setDefault(const QString& root,
                                                                 const QString& uid);
    // Makes one property operation ("get vmvc", "set mute", "listen dev#", ...) fail with
    // `status`, or succeed again with 0.
    [[nodiscard]] static std::expected<void, QString>
    setFault(const QString& root, const QString& operation, OSStatus status);

    // "audio default <uid>|none" and one "audio <uid> volume <v> muted|unmuted" line per device.
    // Fails when the state cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
