#pragma once

#include <QJsonArray>
#include <QString>
#include <optional>

namespace wyndlark::platform {

// The system's power-source information: the list of power sources and each one's description,
// kept raw as the simulated machine stores it, so that a test can give any key any type or leave
// it out. State: <root>/sim/power/power-sources.json, an object whose "list" holds the
// descriptions. The battery service's properties live in the same document (SmartBattery), so
// that one write changes both at once and a reader never sees one without the other.
class PowerSources {
public:
    static constexpr const char* kConcern = "power";
    static constexpr const char* kFile = "power-sources.json";
    static constexpr const char* kListKey = "list";

    PowerSources() = delete;

    // The descriptions in order, each as stored (an object, or anything else). Absent, as the
    // system's copy is when it fails, when there is no snapshot (no file, or one that cannot be
    // read or holds no JSON object) or its list is missing or not an array.
    [[nodiscard]] static std::optional<QJsonArray> copyList();
};

} // namespace wyndlark::platform
