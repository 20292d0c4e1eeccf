/*
 * Builds the shell's view set holding a single status item made from the given manager and
 * updates.
 */
#include "app/ui/statusitem/StatusItemViews.h"

#include "app/ui/statusitem/StatusItem.h"

namespace wyndlark::ui {

ShellViewSet StatusItemViews::make(const ShellViewInputs& inputs) {
    ShellViewSet set;
    set.statusItem = std::make_unique<StatusItem>(inputs.manager, inputs.updates);
    return set;
}

} // namespace wyndlark::ui
