#pragma once

#include <chrono>

namespace wyndlark::runtime {

// Time since boot that keeps counting while the machine sleeps (CLOCK_BOOTTIME). A deadline on
// std::chrono::steady_clock stands still during a sleep and would fall due that much later; one
// on this clock falls due at the right moment, or at once on waking if it passed meanwhile.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    [[nodiscard]] static time_point now() noexcept;
};

} // namespace wyndlark::runtime
