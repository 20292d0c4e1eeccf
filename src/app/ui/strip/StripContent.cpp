/*
 * Reduces the model's phase, slots, pills and start error, plus the manager's active flag and
 * countdown text, to the flat StripContent that the strip lays out.
 */
#include "app/ui/strip/StripContent.h"

#include <algorithm>

namespace wyndlark::ui {

StripContent StripContent::from(const MenuBarModel& model, bool managerActive,
                                const QString& managerCountdown) {
    const auto& phase = model.phase();
    const bool starting = phase.is<PhaseStarting>();
    // Running counts only while the manager also reports a session active, so a running phase
    // alone shows no countdown or ring.
    const bool running = phase.is<PhaseRunning>() && managerActive;

    StripContent content;
    content.markAwake = managerActive || starting;
    content.slotsPresent = model.slotsPresent();
    content.visiblePills = std::clamp(model.visiblePills(), 0, 3);
    content.pillsCollapsing = model.pillsCollapsing();
    content.showsError = content.slotsPresent && model.startError().has_value();
    content.errorOpaque = phase.is<PhaseEntering>();
    // The boxes win: while slots are present, neither the countdown nor the ring shows, whatever
    // the phase.
    content.showsCountdown = !content.slotsPresent && (starting || running);
    content.showsRing = !content.slotsPresent && running;
    content.starting = starting;
    // The text prefers the model's pending countdown, then the manager's, then the starting
    // placeholder; otherwise it stays empty.
    if (model.pendingCountdown()) {
        content.countdownText = *model.pendingCountdown();
    } else if (!managerCountdown.isEmpty()) {
        content.countdownText = managerCountdown;
    } else if (starting) {
        content.countdownText = QStringLiteral("Starting\u2026");
    }
    return content;
}

} // namespace wyndlark::ui
