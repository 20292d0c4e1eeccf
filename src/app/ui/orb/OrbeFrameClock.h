#pragma once

#include "app/ui/orb/OrbPhase.h"
#include "runtime/Clock.h"

#include <optional>

namespace wyndlark::ui {

// When the aura animates, how often, and how long each frame's step is.
class OrbeFrameClock {
public:
    // What decides whether the aura may rest.
    struct Visibility {
        bool inWindow = false;
        bool hidden = false;  // the view or one of its ancestors
        bool exposed = false; // the window is not covered, minimised or off screen
    };

    [[nodiscard]] static bool shouldPause(const Visibility& visibility, OrbPhase phase,
                                          bool pausedWhenIdle, bool reduceMotion);
    [[nodiscard]] static int framesPerSecond(OrbPhase phase, bool reduceMotion,
                                             double smallerSidePoints);

    [[nodiscard]] bool paused() const { return m_paused; }
    // Starts or stops the frames; false when unchanged. Either way round, the next frame's step
    // is 1/60 s, whatever time passed in between.
    bool setPaused(bool paused);

    // A frame drawn at `now`: the step to advance by, or none while paused (a paused redraw
    // shows the state as it is).
    [[nodiscard]] std::optional<runtime::Seconds> frame(runtime::MonoTime now);

private:
    bool m_paused = true;
    std::optional<runtime::MonoTime> m_last;
};

} // namespace wyndlark::ui
