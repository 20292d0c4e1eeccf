/*
 * Stands in for audio control in tests. A test fills `devices` and `defaultUID`, sets `failure` to
 * make every read and change fail, and afterward checks `applied` and `muted`, which log each
 * change attempt even when it fails.
 */
#pragma once

#include "app/devices/AudioControlling.h"

#include <QMap>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// Audio outputs kept in memory: the connected devices by identifier and the default one. Records
// every change, answers as scripted, and calls the registered handler when told the device list
// changed. `during` runs inside every call, before it answers.
class FakeAudio final : public AudioControlling {
public:
    struct Applied {
        float volume;
        bool muted;
        std::optional<QString> deviceUID;
        bool operator==(const Applied&) const = default;
    };

    QMap<QString, AudioOutput> devices;
    QString defaultUID;
    std::optional<AudioFailure> failure;
    std::optional<AudioControlError> registrationFailure;
    std::function<void()> during;

    std::vector<Applied> applied;
    std::vector<QString> muted;
    std::function<void()> handler;

    // Reads the default device through the overload below, so `during`, `failure` and the
    // missing-device check all apply just as they do for a named device.
    std::expected<AudioOutput, AudioFailure> read() override { return read(defaultUID); }
    std::expected<AudioOutput, AudioFailure> read(const QString& deviceUID) override {
        act();
        if (failure) {
            return std::unexpected(*failure);
        }
        if (!devices.contains(deviceUID)) {
            return std::unexpected(AudioDeviceMissingError{deviceUID});
        }
        return devices.value(deviceUID);
    }
    std::expected<void, AudioFailure> apply(float volume, bool mute,
                                            const std::optional<QString>& deviceUID) override {
        act();
        // Recorded before any failure check, so a call that fails still shows up in `applied`.
        applied.push_back({volume, mute, deviceUID});
        if (failure) {
            return std::unexpected(*failure);
        }
        // With no device given, the change goes to `defaultUID`, and a missing-device error then
        // names that default.
        const QString uid = deviceUID.value_or(defaultUID);
        if (!devices.contains(uid)) {
            return std::unexpected(AudioDeviceMissingError{uid});
        }
        // Only volume and mute change; any other field of the stored output is kept.
        devices[uid].volume = volume;
        devices[uid].muted = mute;
        return {};
    }
    std::expected<void, AudioFailure> mute(const QString& deviceUID) override {
        act();
        // As in `apply`, the device is recorded before the outcome is decided.
        muted.push_back(deviceUID);
        if (failure) {
            return std::unexpected(*failure);
        }
        if (!devices.contains(deviceUID)) {
            return std::unexpected(AudioDeviceMissingError{deviceUID});
        }
        devices[deviceUID].muted = true;
        return {};
    }
    // Does not run `during`. If registration fails, any handler registered earlier stays in place.
    std::expected<void, AudioControlError> onDevicesChanged(std::function<void()> fn) override {
        if (registrationFailure) {
            return std::unexpected(*registrationFailure);
        }
        handler = std::move(fn);
        return {};
    }

    // Tells the registered handler that the device list changed.
    void devicesChanged() const {
        // Does nothing until a handler has been registered.
        if (handler) {
            handler();
        }
    }

private:
    void act() {
        if (during) {
            during();
        }
    }
};

} // namespace wyndlark::testkit
