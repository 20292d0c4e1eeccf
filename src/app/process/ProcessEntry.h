#pragma once

#include "app/state/ProcessIdentity.h"

#include <QString>
#include <QtGlobal>

namespace wyndlark {

// One row of a snapshot of the kernel's process table.
struct ProcessEntry {
    qint32 pid = 0;
    qint32 ppid = 0;
    ProcessIdentity identity;
    // The kernel reports the process stopped (SIGSTOP).
    bool stopped = false;
    // The kernel's short command name, decoded as UTF-8 with invalid bytes replaced.
    QString name;

    bool operator==(const ProcessEntry&) const = default;
};

} // namespace wyndlark
