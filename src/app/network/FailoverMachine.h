#pragma once

#include "runtime/Clock.h"

#include <QLocale>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace wyndlark {

// The decision core of the Wi-Fi failover: the state of the current outage, turned by three
// events (the Wi-Fi path was lost, the retry timer fired, the path came back) into the outputs the
// driver carries out in order. It reads no clock and runs no timer: every event brings its time.
// Also the two texts of an outage: its handoffs.log line and its length for people.
class FailoverMachine {
public:
    // Arm the retry timer to fire once after this long.
    struct ScheduleRetry {
        runtime::Seconds after{};
        friend bool operator==(const ScheduleRetry&, const ScheduleRetry&) = default;
    };
    // The outage that began at `start` is over after `gap` (never negative).
    struct Recovered {
        runtime::WallTime start;
        runtime::Seconds gap{};
        friend bool operator==(const Recovered&, const Recovered&) = default;
    };
    // Try to join the hotspot now.
    struct JoinHotspot {
        friend bool operator==(const JoinHotspot&, const JoinHotspot&) = default;
    };
    using Output = std::variant<ScheduleRetry, Recovered, JoinHotspot>;

    // The delays between attempts; the last one repeats.
    static constexpr std::array<double, 4> kBackoff{5, 10, 20, 30};

    // Starts an outage unless one runs; repeated reports keep the first start.
    [[nodiscard]] std::vector<Output> pathUnsatisfied(runtime::WallTime now);
    // Acts only on a firing in an outage at or after the next attempt time: a join, then the
    // next retry.
    [[nodiscard]] std::vector<Output> timerFired(runtime::WallTime now);
    // Ends the outage, if one runs, and reports its length.
    [[nodiscard]] std::vector<Output> pathSatisfied(runtime::WallTime now);

    [[nodiscard]] const std::optional<runtime::WallTime>& outageStart() const {
        return m_outageStart;
    }
    // The join attempts asked for in this outage.
    [[nodiscard]] std::int64_t joins() const { return m_joins; }
    [[nodiscard]] const std::optional<runtime::WallTime>& nextAttemptAt() const {
        return m_nextAttemptAt;
    }

    // The handoffs.log line of an outage, without a line end: the end time first, then
    // " outage start=", " end=" and " gap=" with the gap in whole seconds and "s".
    [[nodiscard]] static QString logLine(runtime::WallTime start, runtime::WallTime end,
                                         runtime::Seconds gap);
    // The length of an outage for people, in whole seconds: hours, minutes and seconds in their
    // narrow units ("1h 2m 5s"), zero units left out, never days.
    [[nodiscard]] static QString humanGap(runtime::Seconds gap, const QLocale& locale = QLocale());

    friend bool operator==(const FailoverMachine&, const FailoverMachine&) = default;

private:
    std::optional<runtime::WallTime> m_outageStart;
    std::int64_t m_joins = 0;
    std::optional<runtime::WallTime> m_nextAttemptAt;
};

} // namespace wyndlark
