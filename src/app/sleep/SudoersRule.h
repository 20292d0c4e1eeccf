#pragma once

#include "app/process/CommandRunning.h"

#include <QCoroTask>

namespace wyndlark {

// Whether the user's sudoers rule (/etc/sudoers.d/wyndlark, which scripts/install.sh installs)
// lets them run pmset without a password. Asks sudo to list, not run, the command, and never lets
// it prompt: it changes nothing and reads no file itself.
struct SudoersRule {
    // True only when `sudo -n -l /usr/bin/pmset -a disablesleep 0`, run by `runner` with a 5 s
    // time-out that kills a sudo that hangs, exits 0. Every failure (sudo missing, hanging,
    // refusing) reads as no rule. Takes no lock. `runner` must outlive the task.
    [[nodiscard]] static QCoro::Task<bool> isInstalled(const CommandRunning& runner);
};

} // namespace wyndlark
