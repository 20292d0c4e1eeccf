/*
 * Decides what follows the exit of a command that held the recovery lock. settle runs the end
 * entry when an end is pending. Otherwise settleAfterCommand runs the "low power check"
 * transaction through performLowPowerCheck, which keeps ownership when Low Power Mode reads on.
 * When it reads off, the check confirms the mode off and clears ownership from the journal. After
 * a successful check, the lid or power state is replayed; an unfinished check is retried through
 * m_retry after kRetryDelay.
 */
#include "app/session/transactions/CommandSettler.h"

#include "app/session/transactions/StillRunning.h"
#include "runtime/Log.h"

namespace wyndlark {

CommandSettler::CommandSettler(QObject& guard, runtime::Clock& clock, PublishedState& published,
                               Lifecycle& lifecycle, Journal& journal,
                               BrightnessRestore& brightness, CommandHold& hold,
                               TransactionRunner& runner, SleepGuarding& sleepGuard, EndEntry end)
    : m_guard(&guard)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_journal(journal)
    , m_brightness(brightness)
    , m_hold(hold)
    , m_runner(runner)
    , m_sleepGuard(sleepGuard)
    , m_end(std::move(end))
    , m_retry(guard, clock) {}

QCoro::Task<void> CommandSettler::settle(std::shared_ptr<UnfinishedCommand> command) {
    // With no end pending, the settle checks Low Power Mode instead.
    if (!m_lifecycle.pendingEnd) {
        auto settling = settleAfterCommand();
        co_await settling;
        co_return;
    }
    if (!m_end) {
        // No end can run yet: the end stays pending, and a start keeps refusing meanwhile.
        co_return;
    }
    const EndReason reason = *m_lifecycle.pendingEnd;
    Log::info(QStringLiteral("retrying pending end (") + rawValue(reason) +
              QStringLiteral(") now that ") + command->description() +
              QStringLiteral(" has exited"));
    // A quit retried later is the user's end: the quit that asked for it has been answered.
    auto ending = m_end(reason == EndReason::quit ? EndReason::user : reason);
    co_await ending;
}

QCoro::Task<void> CommandSettler::settleAfterCommand() {
    const QPointer<QObject> guard = m_guard;
    // A retry already scheduled is dropped, because this run replaces it.
    m_retry.cancel();
    if (!m_published.session() || m_lifecycle.pendingEnd) {
        co_return;
    }
    auto checking =
        m_runner.exclusive<bool>(QStringLiteral("low power check"), std::nullopt,
                                 [this, guard](RecoveryLock::Held held) -> QCoro::Task<bool> {
                                     // A missing guard answers true, so no retry is scheduled for
                                     // a dead owner.
                                     if (!guard) {
                                         co_return true;
                                     }
                                     auto check = performLowPowerCheck(std::move(held));
                                     co_return co_await check;
                                 });
    const auto result = co_await checking;
    if (!guard) {
        co_return;
    }
    // A refusal because a command is running schedules nothing; any other refusal retries after
    // the delay.
    if (!result) {
        if (!result.error().as<TransactionRefusal::CommandRunning>()) {
            scheduleSettleRetry();
        }
        co_return;
    }
    // Checked again after the await, since the session, the pending end or the held command may
    // have changed. exchange replays a deferred lid event only once, and a check that answered
    // false is retried.
    if (m_published.session() && !m_lifecycle.pendingEnd && !m_hold.command()) {
        const bool replayLid = std::exchange(m_lifecycle.lidEventDeferred, false);
        m_published.callResyncAfterCommand(replayLid);
        if (!*result) {
            scheduleSettleRetry();
        }
    }
}

QCoro::Task<bool> CommandSettler::performLowPowerCheck(RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    // Nothing to check without a session, or when the journal does not say we set Low Power Mode.
    if (!m_published.session() || !m_published.state().lowPowerSetByUs) {
        co_return true;
    }
    auto reading = m_sleepGuard.isLowPowerModeOn({});
    const auto on = co_await reading;
    if (!guard) {
        co_return true;
    }
    // A failed read answers false, which schedules a retry.
    if (!on) {
        Log::error(QStringLiteral("could not read low power mode after the power command; "
                                  "ownership kept in the journal and checked again in 30 s: ") +
                   on.error().description());
        co_return false;
    }
    if (*on) {
        m_journal.noteLowPowerOurs();
        Log::info(QStringLiteral(
            "low power mode reads on after the power command; still journaled as ours"));
        co_return true;
    }

    // The mode reads off, but lowpowermode 0 is still sent under the held lock, so the clear rests
    // on a command that succeeded.
    auto switching = m_sleepGuard.setLowPowerMode(false, std::move(held), {});
    const auto off = co_await switching;
    if (!guard) {
        co_return true;
    }
    if (!off) {
        // A command still running goes to the hold with the lowPowerOff undo, which confirms it on
        // exit; answering true schedules no retry here.
        if (const CommandStillRunningError* still = stillRunning(off.error())) {
            m_hold.stopTransaction(*still, std::nullopt, PendingUndo::lowPowerOff);
            co_return true;
        }
        Log::error(QStringLiteral("low power mode reads off after the power command, but "
                                  "lowpowermode 0 failed; ownership kept in the journal and "
                                  "checked again in 30 s: ") +
                   off.error().description());
        co_return false;
    }
    const bool cleared = m_journal.clearLowPowerOwnership(
        QStringLiteral("low power mode confirmed off after the power command"));
    if (cleared) {
        Log::info(QStringLiteral("low power mode confirmed off after the power command; ownership "
                                 "cleared from the journal"));
    }
    m_brightness.settleDisplayAfterLowPower();
    // An ownership clear that failed answers false, so the check is retried.
    co_return cleared;
}

void CommandSettler::scheduleSettleRetry() {
    m_retry.schedule(
        kRetryDelay,
        [this, guard = m_guard](runtime::CancellationToken token) -> QCoro::Task<void> {
            if (!guard || token.isCancelled()) {
                co_return;
            }
            // Releases the slot before running, so the cancel at the top of settleAfterCommand,
            // and any new schedule, act on an empty slot rather than on this running retry.
            m_retry.release();
            Log::info(QStringLiteral("retrying the low power check after the power command"));
            auto settling = settleAfterCommand();
            co_await settling;
        });
}

} // namespace wyndlark
