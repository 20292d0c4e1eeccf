#pragma once

#include "runtime/BootClock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace wyndlark::runtime {

using Seconds = std::chrono::duration<double>;
// Wall time counts seconds since 1970 as a double, as the system's dates do.
using WallTime = std::chrono::time_point<std::chrono::system_clock, Seconds>;
// Monotonic time counts from boot and goes on while the machine sleeps (see BootClock).
using MonoTime = std::chrono::time_point<BootClock, Seconds>;
using TimerId = std::uint64_t;

[[nodiscard]] inline double secondsSince1970(WallTime t) {
    return t.time_since_epoch().count();
}
[[nodiscard]] inline WallTime wallTime(double secondsSince1970) {
    return WallTime(Seconds(secondsSince1970));
}

// Time and timers for the main thread. Everything that waits goes through a clock, so tests can
// drive time by hand (ManualClock) instead of sleeping. Deadlines are taken on monotonic time,
// which a change of the wall clock does not move and a sleep of the machine does not stop.
class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual WallTime now() const = 0;
    [[nodiscard]] virtual MonoTime monotonicNow() const = 0;

    // Runs `fn` once on the main thread after `delay` (a negative delay counts as none).
    virtual TimerId schedule(Seconds delay, std::function<void()> fn) = 0;
    // Runs `fn` once after `delay` or up to `tolerance` later, so that it can share a wake-up with
    // other work. A clock that does not gather work runs it after `delay`.
    virtual TimerId schedule(Seconds delay, Seconds tolerance, std::function<void()> fn) {
        (void)tolerance;
        return schedule(delay, std::move(fn));
    }
    // Cancels a scheduled call; unknown or already fired ids are ignored.
    virtual void cancel(TimerId id) = 0;

    // The process-wide live clock.
    static Clock& live();
};

} // namespace wyndlark::runtime
