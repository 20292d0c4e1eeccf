#pragma once

namespace wyndlark::ui {

// The thickness of the menu bar in points, shared by the strip that stands in for it and by the
// island, which is no taller than it on a screen without a notch.
inline constexpr double kStatusBarThickness = 24;

} // namespace wyndlark::ui
