#pragma once

#include "helper/Lease.h"
#include "helper/LeaseStoring.h"
#include "helper/PmsetRunning.h"
#include "helperkit/HelperOperation.h"
#include "helperkit/HelperReply.h"
#include "runtime/Clock.h"
#include "runtime/SerialChain.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace wyndlark::helper {

// The lease service: it holds the changes the daemon made for the application (sleep disabled,
// Low Power Mode on) with the deadline until which it may keep them, and puts them back when the
// deadline passes, after a restart of the daemon, or when asked.
//
// Confined to the daemon's main thread, which is its executor: operations interleave only where
// they wait. Setting a change, the deadline expiry and the revert of everything held pass one
// first-in-first-out gate, held across their pmset runs, so at most one of their runs is in
// progress at a time; a renewal does not wait for the gate. The lease is written to the store
// before pmset enables anything, so a daemon that dies mid-change still finds what to put back.
//
// The service must outlive the operations it started; the daemon keeps it for its whole life.
class HelperService {
public:
    using LogFunction = std::function<void(const QString&)>;

    // Takes over what the store holds; an unreadable lease counts as both changes held, due now,
    // and a lease whose deadline lies past the longest lease from now counts as due now.
    // The runner, the store and the clock are borrowed and must outlive the service.
    HelperService(PmsetRunning& runner, LeaseStoring& store, runtime::Clock& clock,
                  runtime::Seconds tick, LogFunction log);
    ~HelperService();
    HelperService(const HelperService&) = delete;
    HelperService& operator=(const HelperService&) = delete;

    // Reports and expires the lease found at construction, then arms the watchdog.
    [[nodiscard]] QCoro::Task<void> start();
    // Sets one change; `deadline` (as received) bounds an enabling one.
    [[nodiscard]] QCoro::Task<HelperReply> apply(HelperOperation operation,
                                                 runtime::WallTime deadline);
    // Moves the held lease's deadline either way; without a lease it is accepted unexamined.
    [[nodiscard]] HelperReply renew(runtime::WallTime deadline);
    // Puts everything back when the deadline has passed.
    [[nodiscard]] QCoro::Task<void> expireIfDue();
    // Puts back everything held, whatever its deadline.
    [[nodiscard]] QCoro::Task<HelperReply> revertHeld();

    [[nodiscard]] const std::optional<Lease>& currentLease() const { return m_lease; }

private:
    [[nodiscard]] QCoro::Task<HelperReply> applyLocked(HelperOperation operation,
                                                       runtime::WallTime deadline);
    [[nodiscard]] QCoro::Task<void> expireLocked();
    [[nodiscard]] QCoro::Task<HelperReply> revertHeldLocked();
    [[nodiscard]] QCoro::Task<void> revertLocked(Lease snapshot);
    [[nodiscard]] QCoro::Task<bool> revertOne(QStringList arguments, QString name);

    [[nodiscard]] bool isHeld(const HelperOperation& operation) const;
    void record(const HelperOperation& operation, bool enabled,
                std::optional<runtime::WallTime> until);
    void setFlag(const HelperOperation& operation, bool value);
    bool persist();

    void scheduleWatchdog();
    void armWatchdog(std::uint64_t generation);
    QCoro::Task<void> watchdogWake(std::uint64_t generation);

    void log(const QString& line) const;

    PmsetRunning& m_runner;
    LeaseStoring& m_store;
    runtime::Clock& m_clock;
    LogFunction m_log;
    std::optional<Lease> m_lease;
    runtime::Seconds m_tick;
    runtime::SerialChain m_gate;
    // The running watchdog's timer and generation; a new generation cancels the old watchdog.
    runtime::TimerId m_watchdogTimer = 0;
    std::uint64_t m_watchdogGeneration = 0;
};

} // namespace wyndlark::helper
