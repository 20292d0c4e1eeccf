#pragma once

#include "runtime/Clock.h"

#include <QString>

namespace wyndlark {

// The layout of the ticking countdown; the caller picks it from the session's whole length.
enum class CountdownShape { days, hours, minutes };

// The two texts the user sees for a session: a coarse remaining text and a countdown clock.
class SessionMath {
public:
    SessionMath() = delete;

    // Whole minutes, truncated: "<1m", "59m", "1h 30m", "1d 1h" (minutes are dropped once a day
    // is reached). Negative seconds count as none.
    [[nodiscard]] static QString formatRemaining(double seconds);

    // Whole seconds, rounded up so that a fraction still shows: "62:05" (minutes), "1:02:05"
    // (hours, not capped at 24), "1d 3:04:05" (days, from one day up). Negative counts as none.
    [[nodiscard]] static QString formatCountdown(double remaining, CountdownShape shape);

    // A delay as messages state it: its seconds with a fractional part, "3.0 seconds".
    [[nodiscard]] static QString formatDelay(runtime::Seconds delay);
};

} // namespace wyndlark
