/*
 * Decides whether the aura animates and at what rate, and turns frame timestamps into clamped
 * steps. A clock starts paused, and every change to the pause forgets the last frame time.
 */
#include "app/ui/orb/OrbeFrameClock.h"

#include <algorithm>

namespace wyndlark::ui {

bool OrbeFrameClock::shouldPause(const Visibility& visibility, OrbPhase phase, bool pausedWhenIdle,
                                 bool reduceMotion) {
    // Not being in a window, being hidden or being unexposed each pause the aura in any phase.
    // Otherwise only idle may rest, and only when asked to or when motion is reduced.
    if (!visibility.inWindow || visibility.hidden || !visibility.exposed) {
        return true;
    }
    return phase == OrbPhase::idle && (pausedWhenIdle || reduceMotion);
}

int OrbeFrameClock::framesPerSecond(OrbPhase phase, bool reduceMotion, double smallerSidePoints) {
    // Reduced motion gives every phase 15 frames per second and idle runs at 20. A busy phase gets
    // 120 only when the smaller side is at least 100 points, so a side of 80 gives 60.
    if (reduceMotion) {
        return 15;
    }
    if (phase == OrbPhase::idle) {
        return 20;
    }
    return smallerSidePoints >= 100 ? 120 : 60;
}

bool OrbeFrameClock::setPaused(bool paused) {
    if (paused == m_paused) {
        return false;
    }
    m_paused = paused;
    // With no previous time, the next frame takes the fixed first step.
    m_last.reset();
    return true;
}

std::optional<runtime::Seconds> OrbeFrameClock::frame(runtime::MonoTime now) {
    const std::optional<runtime::MonoTime> previous = m_last;
    m_last = now;
    if (m_paused) {
        return std::nullopt;
    }
    if (!previous) {
        return runtime::Seconds(1.0 / 60.0);
    }
    // Steps are held between 0.5 ms and 50 ms, so a 0.2 s stall advances the aura by only 0.05 s.
    return std::clamp(now - *previous, runtime::Seconds(0.0005), runtime::Seconds(0.05));
}

} // namespace wyndlark::ui
