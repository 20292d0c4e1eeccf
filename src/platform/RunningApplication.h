#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace wyndlark::platform {

// One application the workspace reports running, with what proves that its pid still names it.
struct RunningApplication {
    // The workspace's activation policies, with their system values.
    static constexpr int kRegular = 0;
    static constexpr int kAccessory = 1;
    static constexpr int kProhibited = 2;

    qint32 pid = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    int activationPolicy = kRegular;
    // The process's start in clock ticks after boot, and the boot it runs in.
    std::uint64_t startTicks = 0;
    QString bootId;

    bool operator==(const RunningApplication&) const = default;

    [[nodiscard]] static std::optional<RunningApplication> fromJson(const QJsonObject& object);
    [[nodiscard]] QJsonObject toJson() const;

    // Whether the pid still names this application's process: alive, not a zombie, started at
    // the recorded tick of this boot.
    [[nodiscard]] bool isStillRunning() const;
};

} // namespace wyndlark::platform
