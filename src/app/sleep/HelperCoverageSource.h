#pragma once

#include "app/process/CommandRunning.h"
#include "app/sleep/LoginItemServicing.h"

#include <QCoroTask>

namespace wyndlark {

// Whether a running session is still covered by a privileged path to pmset: the helper daemon's
// registration, or a sudoers rule. Never fails: an unknown status stays unknown, and a probe that
// cannot run counts as no rule.
class HelperCoverageSource {
public:
    // Both are borrowed and must outlive the source and its tasks.
    HelperCoverageSource(const LoginItemServicing& daemon, const CommandRunning& runner)
        : m_daemon(daemon)
        , m_runner(runner) {}

    // The daemon's registration status; any thread.
    [[nodiscard]] LoginItemStatus status() const { return m_daemon.status(); }
    // True when the user's sudoers rule lets pmset run without a password.
    [[nodiscard]] QCoro::Task<bool> sudoersRule() const;

    // The system's service management and the sudoers probe, built once and shared.
    [[nodiscard]] static const HelperCoverageSource& live();

private:
    const LoginItemServicing& m_daemon;
    const CommandRunning& m_runner;
};

} // namespace wyndlark
