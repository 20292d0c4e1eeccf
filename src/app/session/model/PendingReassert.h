#pragma once

#include <optional>

namespace wyndlark {

// The brightness levels a restore writes once more shortly after it, in case the system set the
// panel or backlight again meanwhile.
struct PendingReassert {
    std::optional<float> display;
    std::optional<float> keyboard;

    bool operator==(const PendingReassert&) const = default;
};

} // namespace wyndlark
