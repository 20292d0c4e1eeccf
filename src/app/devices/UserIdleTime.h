#pragma once

#include "runtime/Clock.h"

namespace wyndlark {

// Seconds since the user's last input event of any type, at `now`; never negative.
[[nodiscard]] runtime::Seconds userIdleSeconds(runtime::WallTime now);

} // namespace wyndlark
