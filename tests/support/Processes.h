#pragma once

#include "app/process/SignalProcessControl.h"

#include <QtGlobal>

namespace wyndlark::testkit {

// Whether the process table shows the pid stopped (by SIGSTOP or a debugger).
inline bool isStopped(qint64 pid) {
    const ProcessLookup lookup = SignalProcessControl::processTableState(static_cast<qint32>(pid));
    return lookup.state() && lookup.state()->stopped;
}

} // namespace wyndlark::testkit
