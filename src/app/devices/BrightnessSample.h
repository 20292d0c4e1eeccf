#pragma once

#include "runtime/Clock.h"

#include <optional>

namespace wyndlark {

// A reading of the built-in display's brightness and the keyboard backlight, each 0 to 1 and
// absent when not read.
struct BrightnessSample {
    std::optional<float> display;
    std::optional<float> keyboard;
    runtime::WallTime takenAt; // in the sampler's kept sample: the time of the latest merge

    bool operator==(const BrightnessSample&) const = default;
};

} // namespace wyndlark
