#pragma once

#include "app/ui/brand/Look.h"
#include "app/ui/orb/OrbPhase.h"

namespace wyndlark::ui {

class OrbeView;

// What the orb feeds its aura, and the order it feeds it in: the appearance first (which snaps
// the colours), the text counter, the pause preference, then the clock is decided again, and the
// phase last (which retargets the colours and decides the clock again when it changed).
struct OrbeAura {
    OrbPhase phase = OrbPhase::idle;
    int textCount = 0;
    bool pausedWhenIdle = false;
    Appearance appearance = Appearance::light;

    bool operator==(const OrbeAura&) const = default;

    void update(OrbeView& view) const;
};

} // namespace wyndlark::ui
