#pragma once

#include "app/ui/island/IslandActivityError.h"
#include "runtime/Clock.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <expected>
#include <optional>

namespace wyndlark::ui {

// What one process shows at the notch, as it tells its peers. Each announcement carries the whole
// state and replaces what a peer stored before.
struct IslandActivity {
    QString bundle;
    std::int32_t pid = 0;
    // Always 0 while not alive.
    std::int64_t priority = 0;
    // The distant past while not alive.
    runtime::WallTime startedAt = distantPast();
    // Only alive activities take part in ranking.
    bool alive = false;
    // The process's island is open (peek or panel).
    bool presenting = false;
    // How far the closed island reaches right of the notch, in points; absent until first set.
    std::optional<double> trailing;

    // The peer's identity: bundle, "#", pid in decimal.
    [[nodiscard]] QString key() const;

    // Year 1 as the host's date library counts it: -63114076800 s from 2001-01-01.
    [[nodiscard]] static runtime::WallTime distantPast();

    // One compact JSON object; dates are seconds from 2001-01-01 UTC. Fails only for a number
    // JSON cannot hold.
    [[nodiscard]] std::expected<QByteArray, IslandActivityError> toJson() const;
    // Keys in any order, unknown keys ignored, a null "trailing" absent. A wrong type, a
    // fractional integer or one beyond its range is no activity.
    [[nodiscard]] static std::expected<IslandActivity, IslandActivityError>
    fromJson(const QByteArray& text);

    friend bool operator==(const IslandActivity&, const IslandActivity&) = default;
};

} // namespace wyndlark::ui
