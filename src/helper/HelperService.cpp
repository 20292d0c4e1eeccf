/*
 * Implements the lease service. The constructor takes over the stored lease, and start expires
 * that lease if it is due, then arms the watchdog. apply, expireIfDue and revertHeld queue their
 * locked variants on the serial gate, so their pmset runs never overlap. Changes to m_lease are
 * written through persist, which stores the lease or removes it once it is empty. The watchdog is
 * one timer tagged with a generation number: scheduleWatchdog bumps the number so that any older
 * wake does nothing, and each wake calls expireIfDue, then re-arms while a lease remains.
 */
#include "helper/HelperService.h"

#include "helper/LeaseWatchdog.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperStatusCode.h"
#include "helperkit/LeaseDeadline.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cmath>

namespace wyndlark::helper {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

HelperReply rejectedReply(const DeadlineRejection& rejection) {
    return {HelperStatusCode::rejected,
            QStringLiteral("deadline refused: ") + rejection.description()};
}

} // namespace

HelperService::HelperService(PmsetRunning& runner, LeaseStoring& store, runtime::Clock& clock,
                             runtime::Seconds tick, LogFunction log)
    : m_runner(runner)
    , m_store(store)
    , m_clock(clock)
    , m_log(std::move(log))
    , m_tick(tick) {
    const LeaseRecord record = m_store.load();
    if (const auto* held = record.as<LeaseRecord::Held>()) {
        m_lease = held->lease;
        // Every deadline the daemon grants lies at most the longest lease after it was granted; one
        // further ahead than that from now is not one it granted (or the clock went back), and
        // kept, it would hold the changes for ever. It is due now instead, as is one that is not a
        // number.
        const runtime::WallTime now = m_clock.now();
        // The test is a negated <= so that a deadline that is not a number, for which every
        // comparison is false, also takes this branch; e.g. with now at 1000 s, a stored deadline
        // of 1000 s + maxLease + 1 s is moved back to 1000 s.
        if (!(m_lease->deadline <= now + HelperConstants::maxLease)) {
            this->log(QStringLiteral("lease on file runs until ") +
                      text::describe(runtime::secondsSince1970(m_lease->deadline)) +
                      QStringLiteral(", past the longest lease; reverting what it holds"));
            // With the deadline set to now, the expireIfDue in start finds the lease due and
            // reverts both of its flags.
            m_lease->deadline = now;
        }
    } else if (record.is<LeaseRecord::Unreadable>()) {
        // The parameter `log` was moved into m_log: write through the member.
        this->log(
            QStringLiteral("lease file unreadable; reverting sleep and low power to be safe"));
        // Both flags are set so that the revert at start runs both pmset commands; this is done
        // because what the unreadable file held cannot be known.
        m_lease = Lease{true, true, m_clock.now()};
    }
}

HelperService::~HelperService() {
    // Cancels the pending timer so its callback, which captures this, cannot fire after
    // destruction.
    if (m_watchdogTimer != 0) {
        m_clock.cancel(m_watchdogTimer);
    }
}

void HelperService::log(const QString& line) const {
    if (m_log) {
        m_log(line);
    }
}

// start goes through the gate like any expiry, so it queues behind operations already submitted;
// the watchdog is armed afterwards even when nothing was due.
QCoro::Task<void> HelperService::start() {
    if (m_lease) {
        log(QStringLiteral("lease on file at start: sleep ") + boolText(m_lease->sleepDisabled) +
            QStringLiteral(", low power ") + boolText(m_lease->lowPower) +
            QStringLiteral(", until ") + text::dateDescription(m_lease->deadline));
    }
    auto expiry = expireIfDue();
    co_await expiry;
    scheduleWatchdog();
}

QCoro::Task<HelperReply> HelperService::apply(HelperOperation operation,
                                              runtime::WallTime deadline) {
    // The gate runs the lambda once earlier queued operations have finished, and the returned task
    // completes with the reply from applyLocked.
    return m_gate.run([this, operation, deadline] { return applyLocked(operation, deadline); });
}

QCoro::Task<void> HelperService::expireIfDue() {
    return m_gate.run([this] { return expireLocked(); });
}

QCoro::Task<HelperReply> HelperService::revertHeld() {
    return m_gate.run([this] { return revertHeldLocked(); });
}

QCoro::Task<HelperReply> HelperService::applyLocked(HelperOperation operation,
                                                    runtime::WallTime deadline) {
    const QString name = operation.description();
    std::optional<runtime::WallTime> until;
    // Only an enabling operation validates its deadline; a disabling one ignores the deadline and
    // never rejects.
    if (operation.isEnabling()) {
        const auto validated = LeaseDeadline::validated(deadline, m_clock.now());
        if (!validated) {
            log(QStringLiteral("rejected ") + name + QStringLiteral(": deadline ") +
                text::describe(runtime::secondsSince1970(deadline)) + QStringLiteral(" (") +
                validated.error().description() + u')');
            co_return rejectedReply(validated.error());
        }
        until = *validated;
    }
    // Taken before record changes the flag, so a failed enabling can restore it; e.g. sleep not
    // held and pmset exits 1, so setFlag puts sleepDisabled back to false.
    const bool heldBefore = isHeld(operation);

    if (operation.isEnabling()) {
        // Write ahead: a daemon that dies while pmset runs must find the change to put back.
        const std::optional<Lease> previous = m_lease;
        record(operation, true, until);
        if (!persist()) {
            // The earlier lease is restored in memory only; pmset has not run, so nothing on the
            // machine changed.
            m_lease = previous;
            log(name + QStringLiteral(" not run: the lease could not be written"));
            co_return HelperReply{HelperStatusCode::leaseNotWritten,
                                  QStringLiteral("the lease file could not be written; nothing was "
                                                 "changed")};
        }
    }

    auto run = m_runner.run(operation.arguments());
    const PmsetOutcome outcome = co_await run;

    if (const auto* exited = outcome.as<PmsetOutcome::Exited>()) {
        if (exited->status == 0) {
            // A disabling run clears its flag only after pmset succeeded; a failed write here is
            // logged inside persist and does not change the reply.
            if (!operation.isEnabling()) {
                record(operation, false, std::nullopt);
                persist();
            }
            log(name + QStringLiteral(" ok"));
            // Re-armed because the deadline may have moved or the lease may now be gone.
            scheduleWatchdog();
            co_return HelperReply::ok();
        }
        // Only the flag goes back: a deadline the write-ahead lengthened stays lengthened.
        if (operation.isEnabling()) {
            setFlag(operation, heldBefore);
        }
        log(name + QStringLiteral(" failed with status ") + QString::number(exited->status) +
            QStringLiteral(": ") + exited->output);
        // pmset's nonzero exit status is passed straight through as the reply status, with its
        // output as the message.
        co_return HelperReply{exited->status, exited->output};
    }
    if (const auto* notRun = outcome.as<PmsetOutcome::CouldNotRun>()) {
        if (operation.isEnabling()) {
            setFlag(operation, heldBefore);
        }
        log(name + QStringLiteral(" could not run: ") + notRun->description);
        co_return HelperReply{HelperStatusCode::failedToRun, notRun->description};
    }
    // Timed out: pmset may still have made the change, so the lease stays and the deadline
    // reverts it.
    log(name + QStringLiteral(" timed out; the lease stays, so the deadline reverts it"));
    scheduleWatchdog();
    co_return HelperReply{
        HelperStatusCode::timedOut,
        QStringLiteral("pmset did not finish in ") +
            QString::number(static_cast<long long>(HelperConstants::commandTimeout.count())) +
            QStringLiteral(" s")};
}

HelperReply HelperService::renew(runtime::WallTime deadline) {
    // With nothing held, the call is accepted without validating the deadline and nothing is
    // written.
    if (!m_lease) {
        return HelperReply::ok();
    }
    const auto validated = LeaseDeadline::validated(deadline, m_clock.now());
    if (!validated) {
        log(QStringLiteral("rejected renew: deadline ") +
            text::describe(runtime::secondsSince1970(deadline)) + QStringLiteral(" (") +
            validated.error().description() + u')');
        return rejectedReply(validated.error());
    }
    // A renewal can shorten or lengthen the lease, and since it bypasses the gate it can land
    // while revertLocked awaits pmset; revertLocked keeps whatever deadline it then finds.
    m_lease->deadline = *validated;
    persist();
    scheduleWatchdog();
    log(QStringLiteral("lease renewed until ") + text::dateDescription(*validated));
    return HelperReply::ok();
}

QCoro::Task<void> HelperService::expireLocked() {
    if (m_lease && m_lease->deadline <= m_clock.now()) {
        log(QStringLiteral("lease deadline passed (") + text::dateDescription(m_lease->deadline) +
            QStringLiteral("); reverting"));
        // A copy of the lease is passed, because m_lease can be renewed or changed while the pmset
        // runs are awaited.
        auto revert = revertLocked(*m_lease);
        co_await revert;
    }
}

QCoro::Task<HelperReply> HelperService::revertHeldLocked() {
    if (!m_lease) {
        co_return HelperReply::ok();
    }
    log(QStringLiteral("revert requested; reverting what the lease holds"));
    auto revert = revertLocked(*m_lease);
    co_await revert;
    // revertLocked resets the lease only when every flag it held was put back, so a lease still
    // present means at least one revert failed.
    if (m_lease) {
        co_return HelperReply{HelperStatusCode::revertFailed,
                              QStringLiteral("pmset could not put the change back")};
    }
    co_return HelperReply::ok();
}

QCoro::Task<bool> HelperService::revertOne(QStringList arguments, QString name) {
    auto run = m_runner.run(std::move(arguments));
    const PmsetOutcome outcome = co_await run;
    const auto* exited = outcome.as<PmsetOutcome::Exited>();
    // CouldNotRun and TimedOut both count as failures, as does any nonzero exit.
    const bool reverted = exited && exited->status == 0;
    log(name + (reverted ? QStringLiteral(" ok") : QStringLiteral(" failed; will retry")));
    co_return reverted;
}

QCoro::Task<void> HelperService::revertLocked(Lease snapshot) {
    bool sleepStillHeld = false;
    bool lowPowerStillHeld = false;
    if (snapshot.sleepDisabled) {
        auto revert = revertOne(HelperOperation::sleepDisabled(false).arguments(),
                                QStringLiteral("disablesleep 0"));
        // sleepStillHeld becomes true only when the revert failed.
        sleepStillHeld = !co_await revert;
    }
    if (snapshot.lowPower) {
        auto revert = revertOne(HelperOperation::lowPowerMode(false).arguments(),
                                QStringLiteral("lowpowermode 0"));
        lowPowerStillHeld = !co_await revert;
    }
    // e.g. with both flags held, sleep reverts but low power fails: the lease keeps lowPower only
    // and is persisted, and because its deadline has passed the watchdog retries on each tick.
    if (m_lease) {
        // The deadline stays as it is now: a renewal made during the runs survives.
        m_lease->sleepDisabled = snapshot.sleepDisabled && sleepStillHeld;
        m_lease->lowPower = snapshot.lowPower && lowPowerStillHeld;
        if (m_lease->isEmpty()) {
            m_lease.reset();
        }
        persist();
    }
    scheduleWatchdog();
}

bool HelperService::isHeld(const HelperOperation& operation) const {
    if (!m_lease) {
        return false;
    }
    return operation.kind() == HelperOperation::Kind::sleepDisabled ? m_lease->sleepDisabled
                                                                    : m_lease->lowPower;
}

void HelperService::record(const HelperOperation& operation, bool enabled,
                           std::optional<runtime::WallTime> until) {
    // With no lease, record starts from both flags false and a deadline of until, or now; a
    // disabling then leaves the lease empty, so it is reset.
    Lease lease = m_lease.value_or(Lease{false, false, until.value_or(m_clock.now())});
    if (operation.kind() == HelperOperation::Kind::sleepDisabled) {
        lease.sleepDisabled = enabled;
    } else {
        lease.lowPower = enabled;
    }
    if (until) {
        // A recorded enabling never shortens the lease.
        lease.deadline = std::max(lease.deadline, *until);
    }
    if (lease.isEmpty()) {
        m_lease.reset();
    } else {
        m_lease = lease;
    }
}

void HelperService::setFlag(const HelperOperation& operation, bool value) {
    // Nothing is held, so there is no flag to restore and nothing to write.
    if (!m_lease) {
        return;
    }
    if (operation.kind() == HelperOperation::Kind::sleepDisabled) {
        m_lease->sleepDisabled = value;
    } else {
        m_lease->lowPower = value;
    }
    if (m_lease->isEmpty()) {
        m_lease.reset();
    }
    persist();
}

bool HelperService::persist() {
    // save with an absent lease removes what is stored.
    const auto saved = m_store.save(m_lease);
    if (!saved) {
        log(QStringLiteral("could not write the lease file: ") + saved.error().description());
        return false;
    }
    return true;
}

void HelperService::scheduleWatchdog() {
    // The pending timer is cancelled, and the generation is bumped so that a wake already under
    // way sees a stale generation and stops.
    if (m_watchdogTimer != 0) {
        m_clock.cancel(m_watchdogTimer);
        m_watchdogTimer = 0;
    }
    ++m_watchdogGeneration;
    if (!m_lease) {
        return;
    }
    armWatchdog(m_watchdogGeneration);
}

void HelperService::armWatchdog(std::uint64_t generation) {
    // The generation is checked again because watchdogWake calls this after an await, during which
    // a revert may have started a new generation.
    if (generation != m_watchdogGeneration || !m_lease) {
        return;
    }
    // untilDue is negative once the deadline has passed; nextWait then returns tick, which paces
    // the retries.
    const runtime::Seconds untilDue = m_lease->deadline - m_clock.now();
    m_watchdogTimer =
        m_clock.schedule(LeaseWatchdog::nextWait(untilDue, m_tick), [this, generation] {
            // The id is cleared first because this timer has already fired, so a later
            // scheduleWatchdog does not cancel it.
            m_watchdogTimer = 0;
            (void)watchdogWake(generation);
        });
}

QCoro::Task<void> HelperService::watchdogWake(std::uint64_t generation) {
    if (generation != m_watchdogGeneration) {
        co_return;
    }
    auto expiry = expireIfDue();
    co_await expiry;
    // A revert re-arms the watchdog itself (a new generation); otherwise this one carries on.
    armWatchdog(generation);
}

} // namespace wyndlark::helper
