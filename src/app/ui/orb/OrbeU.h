#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace wyndlark::ui {

// The slots of the aura's parameter block, in the order the shader reads them. The shader's
// "#define U_<NAME> u[<slot>]" lines are generated from this list, so it is the one definition of
// the block's layout: reorder it here and both sides follow.
enum class OrbeU : std::size_t {
    resX,
    resY,
    time,
    rotation,
    reachX,
    reachY,
    near,
    awake,
    c1r,
    c1g,
    c1b,
    c2r,
    c2g,
    c2b,
    c3r,
    c3g,
    c3b,
    scale,
    wobble,
    glow,
    bleed,
    highlight,
    swirl,
    orbit,
    echoX,
    echoY,
    reveal,
    opacity,
    trail,
    claro,
};

inline constexpr std::size_t orbeSlotCount = 30;

// Each slot's name as the shader's define spells it after "U_", in slot order.
inline constexpr std::array<std::string_view, orbeSlotCount> orbeSlotNames{
    "RESX",  "RESY",  "TIME",   "ROTATION", "REACHX", "REACHY",    "NEAR",  "AWAKE",
    "C1R",   "C1G",   "C1B",    "C2R",      "C2G",    "C2B",       "C3R",   "C3G",
    "C3B",   "SCALE", "WOBBLE", "GLOW",     "BLEED",  "HIGHLIGHT", "SWIRL", "ORBIT",
    "ECHOX", "ECHOY", "REVEAL", "OPACITY",  "TRAIL",  "CLARO"};

// The slot a raw index names; 30 and above name none.
[[nodiscard]] constexpr std::optional<OrbeU> orbeSlot(std::size_t raw) {
    if (raw >= orbeSlotCount) {
        return std::nullopt;
    }
    return static_cast<OrbeU>(raw);
}

// The parameter block as the shader receives it: one float per slot.
using OrbeUniforms = std::array<float, orbeSlotCount>;

[[nodiscard]] constexpr float& slot(OrbeUniforms& u, OrbeU s) {
    return u[static_cast<std::size_t>(s)];
}
[[nodiscard]] constexpr float slot(const OrbeUniforms& u, OrbeU s) {
    return u[static_cast<std::size_t>(s)];
}

} // namespace wyndlark::ui
