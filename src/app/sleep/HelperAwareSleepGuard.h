#pragma once

#include "app/sleep/HelperTransport.h"
#include "app/sleep/LoginItemServicing.h"
#include "app/sleep/PmsetSleepGuard.h"
#include "helperkit/HelperOperation.h"

#include <functional>
#include <optional>

namespace wyndlark {

// The sleep guard the session manager holds. A change goes to the helper daemon, which makes it
// as root and holds it under a lease that it puts back itself if this application dies; it goes
// through `sudo -n pmset` instead only when the daemon is not registered and enabled, or cannot
// be reached. A refusal by the daemon is final: a change it refused is not tried again with sudo.
// Readings, and the read-back of a disabled sleep setting, run pmset directly.
//
// Whether the daemon is enabled is asked of the system anew by every change, holdLease and
// revertOrphanedLease. The sudo guard, the transport and the daemon's registration are borrowed
// and must outlive the guard and its tasks.
class HelperAwareSleepGuard final : public SleepGuarding {
public:
    HelperAwareSleepGuard(const PmsetSleepGuard& sudoers, const HelperTransport& helper,
                          const LoginItemServicing& daemon);
    HelperAwareSleepGuard(const HelperAwareSleepGuard&) = delete;
    HelperAwareSleepGuard& operator=(const HelperAwareSleepGuard&) = delete;

    [[nodiscard]] Result<void> setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                                runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<bool> isSleepDisabled(runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<void> setLowPowerMode(bool on, RecoveryLock::Held held,
                                               runtime::CancellationToken cancel) const override;
    [[nodiscard]] Result<bool> isLowPowerModeOn(runtime::CancellationToken cancel) const override;
    // Keeps `until` for the changes that turn something on, and moves the daemon's lease to it.
    // An unreachable daemon keeps the deadline it has; that is logged, not failed. Needs no
    // recovery transaction.
    [[nodiscard]] Result<void> holdLease(runtime::WallTime until) const override;
    [[nodiscard]] Result<void> revertOrphanedLease(RecoveryLock::Held held) const override;

private:
    using Fallback = std::function<Result<void>()>;

    [[nodiscard]] bool daemonEnabled() const;
    // Makes the change through the daemon, or through `viaSudoers` when the daemon is not enabled
    // or cannot be reached; true when the daemon made it.
    [[nodiscard]] Result<bool> write(HelperOperation operation, Fallback viaSudoers) const;

    const PmsetSleepGuard& m_sudoers;
    const HelperTransport& m_helper;
    const LoginItemServicing& m_daemon;
    // The last deadline given to holdLease, absent until the first; never cleared. Kept by the
    // const holdLease, on the main thread only.
    mutable std::optional<runtime::WallTime> m_deadline;
};

} // namespace wyndlark
