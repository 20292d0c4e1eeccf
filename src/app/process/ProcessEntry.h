#pragma once

#include "app/state/ProcessIdentity.h"

#include <QString>

namespace wyndlark {

// One row of a snapshot of the kernel's process table.
struct ProcessEntry {
    qint32 pid = 0;
    qint32 ppid = 0;
    ProcessIdentity identity; // the boot session is this boot's, the same for every row
    bool stopped = false;     // stopped by a signal (SIGSTOP)
    QString name;             // the kernel's short command name

    bool operator==(const ProcessEntry&) const = default;
};

} // namespace wyndlark
