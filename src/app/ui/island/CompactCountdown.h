#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <optional>

namespace wyndlark::ui {

// The remaining time beside the notch while a session runs: short enough for a 46-point wing.
class CompactCountdown {
public:
    // Until the session's end, never below 0; 0 without a session.
    [[nodiscard]] static runtime::Seconds remaining(std::optional<runtime::WallTime> endsAt,
                                                    runtime::WallTime now);
    // Rounded up to whole seconds first: "45s", "1m", "1h5" (minutes unpadded), "3h"; from ten
    // hours on the minutes are dropped. The caller passes a finite duration.
    [[nodiscard]] static QString text(runtime::Seconds remaining);
};

} // namespace wyndlark::ui
