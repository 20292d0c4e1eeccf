/*
 * Reads CLOCK_BOOTTIME, which keeps counting through sleep, as a nanosecond time point since boot.
 */
#include "runtime/BootClock.h"

#include <ctime>

namespace wyndlark::runtime {

BootClock::time_point BootClock::now() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace wyndlark::runtime
