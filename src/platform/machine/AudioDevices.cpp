/*
 * Edits the simulated audio outputs, kept as one JSON document through SimState. Every change goes
 * through change: it loads the state, or starts a fresh one when the document is empty. It then
 * runs an edit that may refuse with a text, and writes the state back only when the edit accepts.
 * The describe function reads the stored state without writing it and renders the lines the header
 * specifies.
 */
#include "platform/machine/AudioDevices.h"

#include "platform/SimState.h"

#include <algorithm>

namespace wyndlark::platform {

namespace {

// The update callback returns false to skip the write when the edit refuses. A storage error is
// checked first, so it takes precedence over a refusal.
std::expected<void, QString>
change(const QString& root, const std::function<std::optional<QString>(AudioSystemState&)>& edit) {
    std::optional<QString> refusal;
    const auto stored =
        SimState(QString::fromLatin1(AudioSystemState::kConcern), root)
            .update(QString::fromLatin1(AudioSystemState::kDocument), [&](QJsonObject& document) {
                AudioSystemState state = document.isEmpty() ? AudioSystemState::fresh()
                                                            : AudioSystemState::fromJson(document);
                refusal = edit(state);
                if (refusal) {
                    return false;
                }
                document = state.toJson();
                return true;
            });
    if (!stored) {
        return std::unexpected(stored.error());
    }
    if (refusal) {
        return std::unexpected(*refusal);
    }
    return {};
}

// The returned predicate holds its own copy of uid, so it does not depend on the caller's string.
auto withUid(const QString& uid) {
    return [uid](const AudioDeviceRecord& device) { return device.uid == uid; };
}

} // namespace

std::expected<void, QString> AudioDevices::add(const QString& root, const QString& uid,
                                               float volume, bool muted,
                                               const std::optional<QString>& name) {
    return change(root, [&](AudioSystemState& state) -> std::optional<QString> {
        if (uid.isEmpty()) {
            return QStringLiteral("an output device needs a UID");
        }
        if (std::any_of(state.devices.begin(), state.devices.end(), withUid(uid))) {
            return uid + QStringLiteral(" is already connected");
        }
        // The new id is one above the largest id in use, counting kSystemObject as the floor. For
        // example, devices with ids 3 and 7 make the new one 8, and with no devices it is
        // kSystemObject + 1.
        AudioObjectID id = AudioHardware::kSystemObject;
        for (const auto& device : state.devices) {
            id = std::max(id, device.id);
        }
        // A new device gets a new id, as the audio system gives one at every connection.
        state.devices.push_back(AudioDeviceRecord{id + 1, uid, name.value_or(uid),
                                                  std::clamp(volume, 0.0f, 1.0f), muted});
        // The default changes only when it names no connected device, as for the first device
        // added or after the default became 0.
        if (!state.device(state.defaultOutput)) {
            state.defaultOutput = id + 1;
        }
        return std::nullopt;
    });
}

std::expected<void, QString> AudioDevices::remove(const QString& root, const QString& uid) {
    return change(root, [&](AudioSystemState& state) -> std::optional<QString> {
        const auto found = std::find_if(state.devices.begin(), state.devices.end(), withUid(uid));
        if (found == state.devices.end()) {
            return uid + QStringLiteral(" is not connected");
        }
        state.devices.erase(found);
        // When the removed device was the default, the first remaining device takes over, or 0
        // when none are left.
        if (!state.device(state.defaultOutput)) {
            state.defaultOutput = state.devices.empty() ? 0 : state.devices.front().id;
        }
        return std::nullopt;
    });
}

std::expected<void, QString> AudioDevices::setDefault(const QString& root, const QString& uid) {
    return change(root, [&](AudioSystemState& state) -> std::optional<QString> {
        const auto found = std::find_if(state.devices.begin(), state.devices.end(), withUid(uid));
        if (found == state.devices.end()) {
            return uid + QStringLiteral(" is not connected");
        }
        state.defaultOutput = found->id;
        return std::nullopt;
    });
}

std::expected<void, QString> AudioDevices::setFault(const QString& root, const QString& operation,
                                                    OSStatus status) {
    return change(root, [&](AudioSystemState& state) -> std::optional<QString> {
        // A status of 0 erases the entry rather than storing 0, so the operation has no fault
        // recorded.
        if (status == 0) {
            state.faults.erase(operation);
        } else {
            state.faults[operation] = status;
        }
        return std::nullopt;
    });
}

std::expected<QStringList, QString> AudioDevices::describe(const QString& root) {
    const auto read = AudioSystemState::read(root);
    if (!read) {
        return std::unexpected(read.error());
    }
    const AudioSystemState& state = *read;
    // The default may name no connected device (for example 0), which prints as "none".
    const AudioDeviceRecord* output = state.device(state.defaultOutput);
    QStringList lines{QStringLiteral("audio default ") +
                      (output ? output->uid : QStringLiteral("none"))};
    for (const auto& device : state.devices) {
        // The volume uses QString::arg's default 'g' format, so 0.5 prints as "0.5" and 1 as "1".
        lines << QStringLiteral("audio %1 volume %2 %3")
                     .arg(device.uid)
                     .arg(static_cast<double>(device.volume))
                     .arg(device.muted ? QStringLiteral("muted") : QStringLiteral("unmuted"));
    }
    return lines;
}

} // namespace wyndlark::platform
