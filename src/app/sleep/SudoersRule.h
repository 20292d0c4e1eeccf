#pragma once

#include "app/process/CommandError.h"
#include "app/process/ShellResult.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>

namespace wyndlark {

// Whether the user's sudoers rule (/etc/sudoers.d/wyndlark, which scripts/install.sh installs)
// lets them run pmset without a password. Asks sudo to list, not run, the command, and never lets
// it prompt: it changes nothing and reads no file itself.
struct SudoersRule {
    using Runner =
        std::function<QCoro::Task<std::expected<ShellResult, CommandError>>(QString, QStringList)>;

    // True only when `sudo -n -l /usr/bin/pmset -a disablesleep 0` exits 0. Every failure (sudo
    // missing, hanging past 5 s, refusing) reads as no rule. Takes no lock.
    [[nodiscard]] static QCoro::Task<bool> isInstalled(Runner run = defaultRunner());

    // A cancellable run with a 5 s time-out that kills a sudo that hangs.
    [[nodiscard]] static Runner defaultRunner();
};

} // namespace wyndlark
