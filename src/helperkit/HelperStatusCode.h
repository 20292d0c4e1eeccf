#pragma once

#include <cstdint>

namespace wyndlark {

// The daemon's reply statuses. -1 is never used by the daemon; a positive status is pmset's own
// exit status.
struct HelperStatusCode {
    static constexpr std::int32_t ok = 0;
    static constexpr std::int32_t rejected = -2;
    static constexpr std::int32_t timedOut = -3;
    static constexpr std::int32_t failedToRun = -4;
    static constexpr std::int32_t leaseNotWritten = -5;
    static constexpr std::int32_t revertFailed = -6;
};

} // namespace wyndlark
