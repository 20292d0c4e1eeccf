#pragma once

#include "app/shell/setup/SetupInputs.h"
#include "app/shell/setup/SetupStep.h"

#include <QString>
#include <optional>

namespace wyndlark::ui {

// What the setup window says of each step: its title and description, its button for a state,
// and the warning under it. Pure.
class SetupTexts {
public:
    SetupTexts() = delete;

    [[nodiscard]] static QString title(SetupStep step);
    [[nodiscard]] static QString description(SetupStep step);
    // None for a step that is done or unavailable.
    [[nodiscard]] static std::optional<QString> buttonLabel(SetupStep step, SetupState state);
    // The warning for the step in `state`; `inputs` tell a helper carried by the sudoers rule.
    [[nodiscard]] static std::optional<QString> note(SetupStep step, SetupState state,
                                                     const SetupInputs& inputs);
    // "Done" or "Pending", as the marker reads.
    [[nodiscard]] static QString markerLabel(SetupState state);
};

} // namespace wyndlark::ui
