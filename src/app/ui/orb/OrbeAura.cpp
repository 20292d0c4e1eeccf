/*
 * Applies one OrbeAura snapshot to a view, calling the view's setters in the order the struct sets
 * out.
 */
#include "app/ui/orb/OrbeAura.h"

#include "app/ui/orb/OrbeView.h"

namespace wyndlark::ui {

void OrbeAura::update(OrbeView& view) const {
    view.setClaro(appearance == Appearance::light);
    view.setTextCount(textCount);
    view.setPausedWhenIdle(pausedWhenIdle);
    view.updateClock();
    view.setPhase(phase);
}

} // namespace wyndlark::ui
