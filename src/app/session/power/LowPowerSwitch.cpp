/*
 * Switches Low Power Mode on or off for a session as one exclusive transaction under the recovery
 * lock. setLowPower takes the current end ticket and queues the work on the runner, which routes
 * to switchOn or switchOff. switchOn journals the claim before running the command and rolls back
 * when the enable fails. switchOff first settles a claim from an earlier boot and drops a stale
 * display restore, then disables the mode and clears the claim. A command still running hands the
 * transaction to the command hold.
 */
#include "app/session/power/LowPowerSwitch.h"

#include "app/session/transactions/StillRunning.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

#include <cmath>

namespace wyndlark {

namespace {

// How far the display may read from the level restored under our Low Power Mode and still count
// as not moved: the mode's rescaling and rounding stay within it.
constexpr float kMovedBeyond = 0.05f;

} // namespace

LowPowerSwitch::LowPowerSwitch(QObject& guard, PublishedState& published, Lifecycle& lifecycle,
                               Journal& journal, BrightnessRestore& brightness, CommandHold& hold,
                               TransactionRunner& runner, const SleepGuarding& sleepGuard,
                               BackstopScheduling& backstop, DisplayDimming& display)
    : m_guard(&guard)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_journal(journal)
    , m_brightness(brightness)
    , m_hold(hold)
    , m_runner(runner)
    , m_sleepGuard(sleepGuard)
    , m_backstop(backstop)
    , m_display(display) {}

QCoro::Task<bool> LowPowerSwitch::setLowPower(bool on) {
    // The ticket is read when the request is made, not when the runner reaches it. If ticket 3 is
    // taken and an end then moves endTicket to 4, switchOn sees 3 != 4 and returns false.
    const std::uint64_t ticket = m_lifecycle.endTicket;
    auto switching = m_runner.exclusive<bool>(
        QStringLiteral("low power"), std::nullopt,
        [this, guard = m_guard, on, ticket](RecoveryLock::Held held) -> QCoro::Task<bool> {
            // The owner may be gone by the time the queued work runs. Nothing is touched then, and
            // the result is false.
            if (!guard) {
                co_return false;
            }
            auto performing = performSetLowPower(on, ticket, std::move(held));
            co_return co_await performing;
        });
    const auto result = co_await switching;
    // An absent result from the runner counts as not switched.
    co_return result.value_or(false);
}

QCoro::Task<bool> LowPowerSwitch::performSetLowPower(bool on, std::uint64_t ticket,
                                                     RecoveryLock::Held held) {
    if (on) {
        auto switching = switchOn(ticket, std::move(held));
        co_return co_await switching;
    }
    // The ticket is not consulted: switching our mode off is what an end wants too.
    auto switching = switchOff(std::move(held));
    co_return co_await switching;
}

QCoro::Task<bool> LowPowerSwitch::switchOn(std::uint64_t ticket, RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    // The mode is already claimed by us, or an end was asked for after the request, so nothing is
    // done.
    if (m_published.state().lowPowerSetByUs || ticket != m_lifecycle.endTicket) {
        co_return false;
    }
    auto reading = m_sleepGuard.isLowPowerModeOn({});
    const auto isOn = co_await reading;
    // After each await the guard is checked again, since the owner may have been destroyed during
    // the wait.
    if (!guard) {
        co_return false;
    }
    if (!isOn) {
        Log::error(QStringLiteral("could not read low power mode; not enabling it: ") +
                   isOn.error().description());
        co_return false;
    }
    // A mode that is already on is left unclaimed. switchOff then returns early and never turns
    // off what this code did not turn on.
    if (*isOn) {
        Log::info(QStringLiteral("low power mode already on; leaving it alone"));
        co_return false;
    }
    // The read was awaited, so the ticket is checked once more just before anything changes.
    if (ticket != m_lifecycle.endTicket) {
        co_return false;
    }
    m_published.callWillEnableLowPower();
    // This only logs. The stale restore is then cleared inside the journal write below.
    if (m_journal.withOwedEdits().displayRestoredUnderLowPower) {
        Log::info(QStringLiteral("display restore after low power mode dropped: a new low power "
                                 "mode interval starts"));
    }
    // Journal first: the mode is never on without its claim.
    if (auto claimed = m_journal.write([](RuntimeState& journal) {
            journal.lowPowerSetByUs = true;
            journal.displayRestoredUnderLowPower.reset();
        });
        !claimed) {
        Log::error(QStringLiteral("could not journal low power mode: ") +
                   claimed.error().description());
        co_return false;
    }

    auto enabling = m_sleepGuard.setLowPowerMode(true, held, {});
    const auto enabled = co_await enabling;
    if (!guard) {
        co_return false;
    }
    if (enabled) {
        // The mode is on, but an end arrived meanwhile. The result is false, and the claim stays
        // in the journal for that end to undo.
        if (ticket == m_lifecycle.endTicket) {
            Log::info(QStringLiteral("low power mode on"));
            co_return true;
        }
        Log::info(QStringLiteral("low power mode on, but an end was requested meanwhile; journal "
                                 "left for it"));
        co_return false;
    }
    // No undo is named because no change was confirmed.
    if (const CommandStillRunningError* still = stillRunning(enabled.error())) {
        m_hold.stopTransaction(*still, std::nullopt, std::nullopt);
        co_return false;
    }
    m_published.recordFailure(QStringLiteral("could not enable low power mode: ") +
                              enabled.error().description());

    // The held lock is moved here, its last use, to switch the mode off after an enable that
    // failed in an unknown way.
    auto rollingBack = m_sleepGuard.setLowPowerMode(false, std::move(held), {});
    const auto rolledBack = co_await rollingBack;
    if (!guard) {
        co_return false;
    }
    if (rolledBack) {
        // The mode is known to be off, so the claim is cleared.
        m_journal.clearLowPowerOwnership(
            QStringLiteral("low power mode switched off after the failed enable"));
        co_return false;
    }
    if (const CommandStillRunningError* still = stillRunning(rolledBack.error())) {
        // lowPowerOff is the undo the hold confirms once the still-running command exits with
        // status 0.
        m_hold.stopTransaction(*still, std::nullopt, PendingUndo::lowPowerOff);
        co_return false;
    }
    // The claim stays in the journal. The predicate passed here is true while lowPowerSetByUs is
    // still set. The backstop agent is armed next.
    m_journal.recordUndoFailure(
        QStringLiteral("low power mode may be on and could not be switched off: ") +
            rolledBack.error().description() + QStringLiteral("; kept in the journal to retry"),
        [](const RuntimeState& journal) { return journal.lowPowerSetByUs; });
    auto arming = m_backstop.arm();
    const auto armed = co_await arming;
    // An arming failure is logged only while the owner lives. The result is false in every case.
    if (guard && !armed) {
        Log::error(QStringLiteral("recovery agent could not be confirmed: ") +
                   armed.error().description());
    }
    co_return false;
}

QCoro::Task<bool> LowPowerSwitch::switchOff(RecoveryLock::Held held) {
    const QPointer<QObject> guard = m_guard;
    // Without our claim, a mode switched on by anyone else is left as it is.
    if (!m_published.state().lowPowerSetByUs) {
        co_return false;
    }
    // Runs before the disable, so a claim from an earlier boot is marked as ours in this boot
    // before ownership is cleared.
    auto claiming = readClaimedBeforeRestart();
    co_await claiming;
    if (!guard) {
        co_return false;
    }
    // Also runs before the disable, so the display is compared while the mode is still on.
    dropDisplayWriteIfMoved();

    auto disabling = m_sleepGuard.setLowPowerMode(false, std::move(held), {});
    const auto disabled = co_await disabling;
    if (!guard) {
        co_return false;
    }
    if (disabled) {
        m_journal.clearLowPowerOwnership(QStringLiteral("low power mode switched off"));
        Log::info(QStringLiteral("low power mode off"));
        // The display is settled only after a successful disable.
        m_brightness.settleDisplayAfterLowPower();
        co_return true;
    }
    if (const CommandStillRunningError* still = stillRunning(disabled.error())) {
        m_hold.stopTransaction(*still, std::nullopt, PendingUndo::lowPowerOff);
        co_return false;
    }
    // The claim stays for the next floor-rule evaluation or the restore at the end.
    Log::error(QStringLiteral("could not disable low power mode: ") +
               disabled.error().description());
    co_return false;
}

QCoro::Task<void> LowPowerSwitch::readClaimedBeforeRestart() {
    // Returns at once when the claim is already ours in this boot, or when the journal holds no
    // claim from an earlier boot.
    if (m_journal.lowPowerWasOurs() ||
        !m_published.state().lowPowerClaimFromEarlierBoot(m_journal.boot())) {
        co_return;
    }
    // From now on the claim counts as made in this boot; the reading only goes to the log.
    m_journal.noteLowPowerOurs();
    const QPointer<QObject> guard = m_guard;
    auto reading = m_sleepGuard.isLowPowerModeOn({});
    const auto on = co_await reading;
    if (!guard) {
        co_return;
    }
    const QString claim =
        QStringLiteral("low power mode, journaled as ours before the Mac last started");
    // Every branch only logs. The mode is switched off as ours whatever the reading says.
    if (!on) {
        Log::error(QStringLiteral("could not read ") + claim +
                   QStringLiteral("; it is switched off as ours in this boot: ") +
                   on.error().description());
    } else if (*on) {
        Log::info(claim + QStringLiteral(", reads on; it is switched off as ours in this boot"));
    } else {
        Log::info(claim + QStringLiteral(", reads off; it may have gone off only a moment ago, "
                                         "with the panel still on its way back, so it is switched "
                                         "off as ours in this boot"));
    }
}

void LowPowerSwitch::dropDisplayWriteIfMoved() {
    const RuntimeState journal = m_journal.withOwedEdits();
    // Returns when no display level was restored under the mode, or while a saved display
    // brightness remains in the journal.
    if (!journal.displayRestoredUnderLowPower || journal.savedDisplayBrightness) {
        return;
    }
    const float restored = *journal.displayRestoredUnderLowPower;
    const auto reading = m_display.readBrightness();
    // An unreadable display keeps the owed write.
    if (!reading) {
        return;
    }
    // With 0.60 restored, a reading of 0.63 differs by 0.03 and keeps the write. A reading of 0.70
    // differs by 0.10 and drops it.
    if (std::fabs(*reading - restored) > kMovedBeyond) {
        m_brightness.dropDisplayWrite(QStringLiteral("the display moved since the restore (") +
                                      text::describe(*reading) + QStringLiteral(", restored ") +
                                      text::describe(restored) + QLatin1Char(')'));
    }
}

} // namespace wyndlark
