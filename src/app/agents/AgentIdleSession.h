#pragma once

#include "app/state/Config.h"

#include <QCoroTask>

namespace wyndlark {

// What the idle watcher needs of the session manager: whether a session runs, the settings, and
// the end of the session for idle agents. Implemented over the session manager by whoever wires
// the watcher. Main thread.
class AgentIdleSession {
public:
    virtual ~AgentIdleSession() = default;
    [[nodiscard]] virtual bool isActive() const = 0;
    [[nodiscard]] virtual Config config() const = 0;
    // Ends the session with the reason "agentsIdle"; its outcome is the manager's to report.
    [[nodiscard]] virtual QCoro::Task<void> endForIdleAgents() = 0;
};

} // namespace wyndlark
