#pragma once

#include "runtime/Clock.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace wyndlark::runtime {

// Pending work of a clock, each with the moment it falls due and the latest moment it may run.
// Work that tolerates lateness does not decide when the clock wakes while other work wakes it
// in time: it rides along with that work, so that two timers cost one wake-up. Due work comes out
// in the order of its due time, then of scheduling. Pure.
class TimerQueue {
public:
    void add(TimerId id, MonoTime due, MonoTime latest, std::function<void()> fn);
    // Unknown ids are ignored.
    void cancel(TimerId id);
    // When the clock must wake: the earliest latest moment of the pending work; none when none.
    [[nodiscard]] std::optional<MonoTime> wakeAt() const;
    // The earliest work due at `now`, taken out of the queue; none when nothing is due.
    [[nodiscard]] std::optional<std::function<void()>> takeDue(MonoTime now);

private:
    using Key = std::pair<MonoTime, TimerId>;
    struct Moments {
        MonoTime due;
        MonoTime latest;
    };

    std::map<Key, std::function<void()>> m_byDue;
    std::set<Key> m_byLatest;
    std::unordered_map<TimerId, Moments> m_moments;
};

} // namespace wyndlark::runtime
