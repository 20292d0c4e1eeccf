#pragma once

#include "app/shell/setup/SetupInputs.h"
#include "app/shell/setup/SetupStep.h"

namespace wyndlark {

// The setup steps' states as a pure function of their inputs.
class SetupLogic {
public:
    SetupLogic() = delete;

    [[nodiscard]] static SetupState state(SetupStep step, const SetupInputs& inputs);
    // Every step is done or unavailable.
    [[nodiscard]] static bool isComplete(const SetupInputs& inputs);
};

} // namespace wyndlark
