#pragma once

#include "app/state/ProcessIdentity.h"

namespace wyndlark {

// A process as the process table shows it now.
struct ProcessSignalState {
    qint32 ppid = 0;
    // The kernel reports it stopped.
    bool stopped = false;
    // Its start identity; the boot session is the current one (empty when it cannot be read).
    ProcessIdentity identity;

    bool operator==(const ProcessSignalState&) const = default;
};

} // namespace wyndlark
