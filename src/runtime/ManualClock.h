#pragma once

#include "runtime/Clock.h"

#include <map>
#include <utility>

namespace wyndlark::runtime {

// A clock that moves only when told. `advance` fires due work in time order (ties in the order it
// was scheduled), including work scheduled by the work it fires, with `now()` set to each one's
// due time while it runs.
class ManualClock final : public Clock {
public:
    // 2027-01-15T08:00:00Z: a round, recognisable start for test output.
    static constexpr double kDefaultStart = 1800000000.0;

    explicit ManualClock(WallTime start = wallTime(kDefaultStart));

    [[nodiscard]] WallTime now() const override;
    [[nodiscard]] MonoTime monotonicNow() const override;
    using Clock::schedule;
    TimerId schedule(Seconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void advance(Seconds by);
    // Steps the wall clock without moving monotonic time, as a clock change on the machine does.
    void setWallTime(WallTime t);
    [[nodiscard]] std::size_t pendingCount() const { return m_queue.size(); }

private:
    using Key = std::pair<MonoTime, TimerId>;

    MonoTime m_mono;
    Seconds m_wallOffset;
    std::map<Key, std::function<void()>> m_queue;
    TimerId m_nextId = 1;
};

} // namespace wyndlark::runtime
