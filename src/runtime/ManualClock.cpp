/*
 * A test clock whose monotonic time moves only through advance; wall time is always monotonic time
 * plus a stored offset. Scheduled work sits in a map keyed by due time and then id, so equal due
 * times run in scheduling order. advance takes the earliest entry, sets monotonic time to its due
 * time and runs it, then looks at the map again.
 */
#include "runtime/ManualClock.h"

#include <algorithm>

namespace wyndlark::runtime {

// Monotonic time starts at 1000 s and the offset makes now() equal start, e.g. start 1800000000
// gives an offset of 1799999000.
ManualClock::ManualClock(WallTime start)
    : m_mono(Seconds(1000.0))
    , m_wallOffset(start.time_since_epoch() - m_mono.time_since_epoch()) {}

WallTime ManualClock::now() const {
    return WallTime(m_mono.time_since_epoch() + m_wallOffset);
}

MonoTime ManualClock::monotonicNow() const {
    return m_mono;
}

TimerId ManualClock::schedule(Seconds delay, std::function<void()> fn) {
    const TimerId id = m_nextId++;
    m_queue.emplace(Key{m_mono + std::max(delay, Seconds(0)), id}, std::move(fn));
    return id;
}

void ManualClock::cancel(TimerId id) {
    std::erase_if(m_queue, [id](const auto& entry) { return entry.first.second == id; });
}

void ManualClock::advance(Seconds by) {
    const MonoTime target = m_mono + std::max(by, Seconds(0));
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        auto first = m_queue.begin();
        m_mono = std::max(m_mono, first->first.first);
        // The callback is moved out and its entry erased before it runs, so work it schedules or
        // cancels changes the map without touching an entry in use.
        auto fn = std::move(first->second);
        m_queue.erase(first);
        fn();
    }
    m_mono = target;
}

void ManualClock::setWallTime(WallTime t) {
    m_wallOffset = t.time_since_epoch() - m_mono.time_since_epoch();
}

} // namespace wyndlark::runtime
