/*
 * Sends each pmset change through write, which tries the helper daemon first and runs the sudo
 * guard's change only as a fallback, while every reading goes straight to the sudo guard.
 * holdLease stores the deadline that later enabling writes need, so it must be called before any
 * change that turns a setting on. holdLease and revertOrphanedLease skip the daemon call when the
 * daemon is not enabled.
 */
#include "app/sleep/HelperAwareSleepGuard.h"

#include "runtime/Log.h"

namespace wyndlark {

namespace {}

HelperAwareSleepGuard::HelperAwareSleepGuard(const PmsetSleepGuard& sudoers,
                                             const HelperTransport& helper,
                                             const LoginItemServicing& daemon)
    : m_sudoers(sudoers)
    , m_helper(helper)
    , m_daemon(daemon) {}

bool HelperAwareSleepGuard::daemonEnabled() const {
    return m_daemon.status().is<LoginItemStatus::Enabled>();
}

SleepGuarding::Result<void>
HelperAwareSleepGuard::setSleepDisabled(bool disabled, RecoveryLock::Held held,
                                        runtime::CancellationToken cancel) const {
    // The fallback captures a plain pointer and may run after a suspension, so the sudo guard must
    // outlive this task.
    const PmsetSleepGuard* sudoers = &m_sudoers;
    // The sudo guard reads its own change back; only the daemon's change needs the check here.
    auto written =
        write(HelperOperation::sleepDisabled(disabled), [sudoers, disabled, held, cancel] {
            return sudoers->setSleepDisabled(disabled, held, cancel);
        });
    const auto byDaemon = co_await written;
    if (!byDaemon) {
        co_return std::unexpected(byDaemon.error());
    }
    // write gives false when the sudo path made the change, and that path reads its own change
    // back. Re-enabling sleep needs no check, so only a disabling made by the daemon is verified
    // here.
    if (!*byDaemon || !disabled) {
        co_return {};
    }
    // A failed read-back becomes the result of the whole call, even though the daemon reported
    // success.
    auto verified = m_sudoers.verifyDisabledHolds(cancel);
    co_return co_await verified;
}

SleepGuarding::Result<bool>
HelperAwareSleepGuard::isSleepDisabled(runtime::CancellationToken cancel) const {
    auto read = m_sudoers.isSleepDisabled(cancel);
    co_return co_await read;
}

SleepGuarding::Result<void>
HelperAwareSleepGuard::setLowPowerMode(bool on, RecoveryLock::Held held,
                                       runtime::CancellationToken cancel) const {
    const PmsetSleepGuard* sudoers = &m_sudoers;
    auto written = write(HelperOperation::lowPowerMode(on), [sudoers, on, held, cancel] {
        return sudoers->setLowPowerMode(on, held, cancel);
    });
    const auto byDaemon = co_await written;
    if (!byDaemon) {
        co_return std::unexpected(byDaemon.error());
    }
    // Unlike the sleep setting, a low power change made by the daemon is not read back.
    co_return {};
}

SleepGuarding::Result<bool>
HelperAwareSleepGuard::isLowPowerModeOn(runtime::CancellationToken cancel) const {
    auto read = m_sudoers.isLowPowerModeOn(cancel);
    co_return co_await read;
}

SleepGuarding::Result<void> HelperAwareSleepGuard::holdLease(runtime::WallTime until) const {
    // The deadline is stored before the daemon check, so an enabling write after the daemon
    // becomes enabled still finds one.
    m_deadline = until;
    if (!daemonEnabled()) {
        co_return {};
    }
    auto renewed = m_helper.renewLease(until);
    const auto reply = co_await renewed;
    // Only an answer that arrives with a non-zero status fails the call; a lost answer is logged
    // and counts as success.
    if (!reply) {
        Log::error(QStringLiteral(
            "helper lease not renewed: the helper is not reachable; it keeps the deadline it has"));
        co_return {};
    }
    if (reply->status != 0) {
        co_return std::unexpected(
            SleepGuardError{QStringLiteral("helper renewLease"), reply->status, reply->message});
    }
    co_return {};
}

SleepGuarding::Result<void>
HelperAwareSleepGuard::revertOrphanedLease(RecoveryLock::Held /*proof of the transaction*/) const {
    if (!daemonEnabled()) {
        co_return {};
    }
    const QString command = QStringLiteral("helper revertHeld");
    auto reverted = m_helper.revertHeld();
    const auto reply = co_await reverted;
    // As in holdLease, an unreachable daemon is logged rather than failed, and only a non-zero
    // status is an error.
    if (!reply) {
        Log::error(reply.error().description() +
                   QStringLiteral("; an orphaned contract, if any, stays until its deadline"));
        co_return {};
    }
    if (reply->status != 0) {
        co_return std::unexpected(SleepGuardError{command, reply->status, reply->message});
    }
    co_return {};
}

SleepGuarding::Result<bool> HelperAwareSleepGuard::write(HelperOperation operation,
                                                         Fallback viaSudoers) const {
    // With no enabled daemon, the sudo result alone decides the outcome, and false marks it as not
    // made by the daemon.
    if (!daemonEnabled()) {
        // The sudo guard refuses by itself outside a recovery transaction.
        auto fallback = viaSudoers();
        if (const auto done = co_await fallback; !done) {
            co_return std::unexpected(done.error());
        }
        co_return false;
    }
    const QString command = QStringLiteral("helper pmset ") + operation.arguments().join(u' ');
    // Turning a setting on needs the lease's deadline; turning it off sends none.
    std::optional<runtime::WallTime> deadline;
    // Without an earlier holdLease an enabling change fails with status -1, and neither the daemon
    // nor sudo is run.
    if (operation.isEnabling()) {
        deadline = m_deadline;
        if (!deadline) {
            co_return std::unexpected(SleepGuardError{
                command, -1,
                QStringLiteral(
                    "not run: no lease deadline was set (holdLease) before turning it on")});
        }
    }
    auto call = operation.kind() == HelperOperation::Kind::sleepDisabled
                    ? m_helper.setSleepDisabled(operation.isEnabling(), deadline)
                    : m_helper.setLowPowerMode(operation.isEnabling(), deadline);
    const auto reply = co_await call;
    if (reply) {
        // A refusal by the daemon is returned as is and never retried through sudo.
        if (reply->status != 0) {
            co_return std::unexpected(SleepGuardError{command, reply->status, reply->message});
        }
        co_return true;
    }
    // Only an answer that never arrived falls back to sudo, even though the daemon may still have
    // acted on the call.
    Log::error(reply.error().description() + QStringLiteral("; trying the sudoers rule instead"));
    auto fallback = viaSudoers();
    if (const auto done = co_await fallback; !done) {
        co_return std::unexpected(done.error());
    }
    co_return false;
}

} // namespace wyndlark
