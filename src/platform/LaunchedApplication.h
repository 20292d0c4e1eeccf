#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace wyndlark::platform {

// One application launched in the simulated machine (by `open` or `wyndlark-sim app launch`), as
// the machine records it in <root>/sim/apps/running/<pid>.json. The record names the process by
// its pid and its start (clock ticks after boot), so a reader can tell the process that was
// launched from a later one that was given the same pid.
struct LaunchedApplication {
    // The records' folder under <root>/sim.
    static constexpr const char* kConcern = "apps/running";

    qint32 pid = 0;
    QString bundleId;
    // The application's display name; may be empty.
    QString name;
    std::uint64_t startTicks = 0;

    bool operator==(const LaunchedApplication&) const = default;

    [[nodiscard]] QJsonObject toJson() const;
    // Absent when a field is missing or of the wrong type.
    [[nodiscard]] static std::optional<LaunchedApplication> fromJson(const QJsonObject& object);
};

} // namespace wyndlark::platform
