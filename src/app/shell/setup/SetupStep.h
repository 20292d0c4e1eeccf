#pragma once

#include <QString>
#include <array>

namespace wyndlark {

// The permissions the setup assistant walks the user through, in the order it lists them.
enum class SetupStep { helper, location, notifications, loginItem };

inline constexpr std::array<SetupStep, 4> kSetupSteps = {
    SetupStep::helper, SetupStep::location, SetupStep::notifications, SetupStep::loginItem};

// Where a step stands: `todo` the application can ask itself; `needsSettings` only the user can
// change in System Settings; `unavailable` cannot be done on this machine or build and does not
// hold setup back.
enum class SetupState { done, todo, needsSettings, unavailable };

// The case name ("loginItem").
[[nodiscard]] QString rawValue(SetupStep step);

} // namespace wyndlark
