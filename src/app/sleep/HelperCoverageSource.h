#pragma once

#include "app/sleep/LoginItemStatus.h"

#include <QCoroTask>
#include <functional>

namespace wyndlark {

// Whether a running session is still covered by a privileged path to pmset: the helper daemon's
// registration, or a sudoers rule. Never fails: an unknown status stays unknown, and a probe that
// cannot run counts as no rule.
struct HelperCoverageSource {
    // The daemon's registration status; any thread.
    std::function<LoginItemStatus()> status;
    // True when the user's sudoers rule lets pmset run without a password.
    std::function<QCoro::Task<bool>()> sudoersRule;

    // The system's service management and the sudoers probe, built once and shared.
    [[nodiscard]] static const HelperCoverageSource& live();
};

} // namespace wyndlark
