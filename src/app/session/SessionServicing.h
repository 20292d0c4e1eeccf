#pragma once

namespace wyndlark {

class SessionManager;

// The per-session services (lid observer, power monitor, floor rules, brightness sampling, network
// failover, agent watcher, lid actions); the live implementation is the service hub of the
// application shell. Main thread.
class SessionServicing {
public:
    virtual ~SessionServicing() = default;
    // Once per session, after the session is published: starts the services and installs the
    // manager's callbacks.
    virtual void start(SessionManager& manager) = 0;
    // Stops every per-session service; called when the session has ended and been restored.
    virtual void stop() = 0;
};

} // namespace wyndlark
