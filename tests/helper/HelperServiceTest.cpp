/*
 * Drives HelperService through in-memory fakes: FakePmsetRunner records every pmset argument list
 * and answers with queued outcomes, MemoryLeaseStore keeps the lease record and can be made to
 * fail, and ManualClock fires the deadline watchdog only when a test advances it. Tests seed
 * store.stored before makeService() and call start() to make the service act on a lease found on
 * file. Service calls return coroutine tasks that the fakes complete inline, so finish() can read
 * their result at once; with runner.holding set, pmset runs stay suspended until releaseNext(),
 * letting tests interleave renew() with calls still in progress. Every log line the service emits
 * is gathered in lines and compared word for word.
 */
#include "helper/HelperService.h"
#include "helperkit/HelperStatusCode.h"
#include "runtime/Completion.h"
#include "runtime/ManualClock.h"

#include <QCoroTask>
#include <deque>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using namespace wyndlark;
using namespace wyndlark::helper;
using runtime::Seconds;

namespace {

const QStringList kSleepOn{"-a", "disablesleep", "1"};
const QStringList kSleepOff{"-a", "disablesleep", "0"};
const QStringList kLowPowerOn{"-b", "lowpowermode", "1"};
const QStringList kLowPowerOff{"-b", "lowpowermode", "0"};

// Answers each run with the next scripted outcome (success when none is left); with `holding`
// set, each run waits until the test releases it.
class FakePmsetRunner final : public PmsetRunning {
public:
    // The script entry is popped even when holding, but a held run answers with whatever
    // releaseNext() passes, not with that entry.
    QCoro::Task<PmsetOutcome> run(QStringList arguments) override {
        runs.push_back(arguments);
        PmsetOutcome outcome = PmsetOutcome::Exited{0, {}};
        if (!script.empty()) {
            outcome = script.front();
            script.pop_front();
        }
        if (holding) {
            runtime::Completion<PmsetOutcome> release;
            pending.push_back(release);
            auto released = release.wait();
            co_return co_await released;
        }
        co_return outcome;
    }

    // Resumes the oldest held run first; at least one run must already be waiting in pending.
    void releaseNext(PmsetOutcome outcome = PmsetOutcome::Exited{0, {}}) {
        auto next = pending.front();
        pending.pop_front();
        next.set(outcome);
    }

    std::vector<QStringList> runs;
    std::deque<PmsetOutcome> script;
    bool holding = false;
    std::deque<runtime::Completion<PmsetOutcome>> pending;
};

class MemoryLeaseStore final : public LeaseStoring {
public:
    LeaseRecord load() override { return stored; }
    // A failing save returns before touching stored, so the previous record stays as it was.
    std::expected<void, LeaseStoreError> save(const std::optional<Lease>& lease) override {
        if (failing) {
            return std::unexpected(LeaseStoreError{"disk full"});
        }
        // An empty optional is stored as None, the same record load() gives when nothing was ever
        // saved.
        stored = lease ? LeaseRecord(LeaseRecord::Held{*lease}) : LeaseRecord(LeaseRecord::None{});
        return {};
    }

    LeaseRecord stored = LeaseRecord::None{};
    bool failing = false;
};

// The clock starts at 2027-01-15 08:00:00 UTC (1800000000 s since 1970).
class HelperServiceTest : public ::testing::Test {
protected:
    // Deadlines written as kNow + n therefore fall n seconds after the clock's present.
    static constexpr double kNow = runtime::ManualClock::kDefaultStart;

    // Replaces any earlier service, so a test can reseed the store and build again; the 30 s is
    // the gap after which AFailedExpiryIsRetriedEveryTick sees a failed expiry tried again.
    HelperService& makeService() {
        service =
            std::make_unique<HelperService>(runner, store, clock, runtime::Seconds(30),
                                            [this](const QString& line) { lines.push_back(line); });
        return *service;
    }

    // Runs a service task to its end; the fakes answer inline unless they hold runs back.
    template <typename T>
    T finish(QCoro::Task<T> task) {
        // QCoro tasks start running as soon as they are called, so when the fakes answer inline
        // body() has set result before it returns; a run still held leaves result empty and fails
        // the check.
        std::optional<T> result;
        auto body = [&]() -> QCoro::Task<void> { result = co_await task; };
        auto running = body();
        EXPECT_TRUE(result.has_value());
        return result.value_or(T{});
    }
    void finish(QCoro::Task<void> task) {
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await task;
            done = true;
        };
        auto running = body();
        EXPECT_TRUE(done);
    }

    static runtime::WallTime at(double secondsSince1970) {
        return runtime::wallTime(secondsSince1970);
    }
    static Lease lease(bool sleep, bool lowPower, double deadline) {
        return {sleep, lowPower, runtime::wallTime(deadline)};
    }

    runtime::ManualClock clock;
    FakePmsetRunner runner;
    MemoryLeaseStore store;
    std::vector<QString> lines;
    std::unique_ptr<HelperService> service;
};

} // namespace

// Shows a whole session: apply stores the lease, renew rewrites only its deadline, and switching
// sleep back off clears the record because no other flag is held. The disable passes at(0), a time
// long past, and is still accepted, so deadlines are not checked when disabling. The renewal to
// kNow + 7200.5 is logged as 10:00:00, without the half second.
TEST_F(HelperServiceTest, ATypicalSessionWritesAheadRenewsAndClearsTheLease) {
    auto& helper = makeService();
    finish(helper.start());
    EXPECT_TRUE(lines.empty()) << "nothing to report without a lease";
    EXPECT_EQ(clock.pendingCount(), 0u) << "no watchdog without a lease";

    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(true), at(kNow + 3600))),
              HelperReply::ok());
    EXPECT_EQ(runner.runs, (std::vector<QStringList>{kSleepOn}));
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 3600)});

    EXPECT_EQ(helper.renew(at(kNow + 7200.5)), HelperReply::ok());
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 7200.5)});

    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(false), at(0))),
              HelperReply::ok());
    EXPECT_EQ(runner.runs.back(), kSleepOff);
    EXPECT_EQ(store.stored, LeaseRecord::None{});
    EXPECT_FALSE(helper.currentLease());
    EXPECT_EQ(lines, (std::vector<QString>{"sleepDisabled(true) ok",
                                           "lease renewed until 2027-01-15 10:00:00 +0000",
                                           "sleepDisabled(false) ok"}));
}

// One case per refusal reason: a second in the past, half a second beyond the furthest deadline
// that the lease-on-file test still keeps, and infinity; the log prints the refused deadline with
// one decimal place.
TEST_F(HelperServiceTest, RefusedDeadlinesChangeNothing) {
    auto& helper = makeService();
    struct Case {
        double deadline;
        QString reply;
        QString line;
    };
    const std::vector<Case> cases = {
        {kNow - 1, "deadline refused: alreadyPassed",
         "rejected sleepDisabled(true): deadline 1799999999.0 (alreadyPassed)"},
        {kNow + 2678400.5, "deadline refused: tooFar",
         "rejected sleepDisabled(true): deadline 1802678400.5 (tooFar)"},
        {std::numeric_limits<double>::infinity(), "deadline refused: notFinite",
         "rejected sleepDisabled(true): deadline inf (notFinite)"},
    };
    for (const auto& c : cases) {
        lines.clear();
        const HelperReply reply =
            finish(helper.apply(HelperOperation::sleepDisabled(true), at(c.deadline)));
        EXPECT_EQ(reply, (HelperReply{HelperStatusCode::rejected, c.reply}));
        EXPECT_EQ(lines, std::vector<QString>{c.line});
    }
    // No refused call may reach pmset or the store.
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_EQ(store.stored, LeaseRecord::None{});
}

TEST_F(HelperServiceTest, DisablingWithoutALeaseRunsPmsetAndWritesNothing) {
    auto& helper = makeService();
    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(false), at(0))),
              HelperReply::ok());
    EXPECT_EQ(runner.runs, (std::vector<QStringList>{kSleepOff}));
    EXPECT_EQ(store.stored, LeaseRecord::None{});
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// The lease is written before pmset runs, so a failed write stops the call before any pmset run,
// and the reply carries its own status.
TEST_F(HelperServiceTest, AnUnwritableLeaseRefusesToEnableWithoutRunningPmset) {
    auto& helper = makeService();
    store.failing = true;
    const HelperReply reply =
        finish(helper.apply(HelperOperation::sleepDisabled(true), at(kNow + 60)));
    EXPECT_EQ(reply, (HelperReply{HelperStatusCode::leaseNotWritten,
                                  "the lease file could not be written; nothing was changed"}));
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_FALSE(helper.currentLease());
    EXPECT_EQ(lines, (std::vector<QString>{"could not write the lease file: disk full",
                                           "sleepDisabled(true) not run: the lease could not be "
                                           "written"}));
}

// Deadlines merge by keeping the later one: the stored kNow + 600 beats the requested kNow + 60,
// while the flags are combined.
TEST_F(HelperServiceTest, EnablingASecondKindKeepsTheLaterDeadline) {
    store.stored = LeaseRecord::Held{lease(true, false, kNow + 600)};
    auto& helper = makeService();
    EXPECT_EQ(finish(helper.apply(HelperOperation::lowPowerMode(true), at(kNow + 60))),
              HelperReply::ok());
    EXPECT_EQ(runner.runs, (std::vector<QStringList>{kLowPowerOn}));
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, true, kNow + 600)});
}

// A failed enable drops only the flag it tried to set; with nothing else held the record becomes
// None, and the reply passes pmset's exit status and output straight through.
TEST_F(HelperServiceTest, AFailedEnableTakesOnlyItsFlagBack) {
    auto& helper = makeService();
    runner.script = {PmsetOutcome::Exited{1, "x"}};
    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(true), at(kNow + 60))),
              (HelperReply{1, "x"}));
    EXPECT_EQ(store.stored, LeaseRecord::None{}) << "nothing else held: the file goes";
    EXPECT_EQ(lines.back(), "sleepDisabled(true) failed with status 1: x");

    // With sleep held, a failed Low Power Mode change leaves sleep held and the longer deadline.
    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(true), at(kNow + 60))),
              HelperReply::ok());
    runner.script = {PmsetOutcome::CouldNotRun{"execve: No such file or directory"}};
    EXPECT_EQ(finish(helper.apply(HelperOperation::lowPowerMode(true), at(kNow + 120))),
              (HelperReply{HelperStatusCode::failedToRun, "execve: No such file or directory"}));
    // The deadline stays at the later kNow + 120 that the failed call asked for, while only sleep
    // remains held.
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 120)});
    EXPECT_EQ(lines.back(), "lowPowerMode(true) could not run: execve: No such file or directory");
}

// The disable fails, so the lease and the watchdog armed by start() both stay; advancing 60 s
// reaches kNow + 60, where the watchdog reverts sleep and clears the record.
TEST_F(HelperServiceTest, AFailedDisableLeavesTheLeaseForTheDeadline) {
    store.stored = LeaseRecord::Held{lease(true, false, kNow + 60)};
    auto& helper = makeService();
    finish(helper.start());
    runner.script = {PmsetOutcome::Exited{3, "busy"}};
    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(false), at(0))),
              (HelperReply{3, "busy"}));
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 60)});

    clock.advance(Seconds(60));
    EXPECT_EQ(runner.runs.back(), kSleepOff) << "the watchdog still reverts at the deadline";
    EXPECT_EQ(store.stored, LeaseRecord::None{});
}

// Unlike a non-zero exit, a timed-out enable keeps its flag in the lease and leaves reverting to
// the watchdog.
TEST_F(HelperServiceTest, ATimedOutEnableKeepsTheLeaseSoTheDeadlineRevertsIt) {
    auto& helper = makeService();
    runner.script = {PmsetOutcome::TimedOut{}};
    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(true), at(kNow + 5))),
              (HelperReply{HelperStatusCode::timedOut, "pmset did not finish in 20 s"}));
    EXPECT_EQ(lines.back(),
              "sleepDisabled(true) timed out; the lease stays, so the deadline reverts it");
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 5)});

    // 4.9 s leaves the watchdog unfired and the next 0.1 s lands exactly on kNow + 5, so it fires
    // at the deadline itself, not a tick later.
    clock.advance(Seconds(4.9));
    EXPECT_EQ(runner.runs.size(), 1u);
    clock.advance(Seconds(0.1));
    EXPECT_EQ(runner.runs.back(), kSleepOff);
    EXPECT_EQ(store.stored, LeaseRecord::None{});
    EXPECT_EQ(lines.back(), "disablesleep 0 ok");
}

// With nothing held, renew checks nothing and writes nothing, not even for NaN or a past deadline.
TEST_F(HelperServiceTest, RenewWithoutALeaseAcceptsAnything) {
    auto& helper = makeService();
    EXPECT_EQ(helper.renew(at(std::numeric_limits<double>::quiet_NaN())), HelperReply::ok());
    EXPECT_EQ(helper.renew(at(kNow - 100)), HelperReply::ok());
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(store.stored, LeaseRecord::None{});
}

// A renewal may also shorten the lease: moving from kNow + 3600 to kNow + 10 reschedules the
// watchdog, which fires after just 10 s. The NaN renewal before it is refused with the same reason
// wording that apply uses.
TEST_F(HelperServiceTest, RenewMovesTheDeadlineEitherWayAndTheWatchdogFollows) {
    auto& helper = makeService();
    EXPECT_EQ(finish(helper.apply(HelperOperation::sleepDisabled(true), at(kNow + 3600))),
              HelperReply::ok());

    EXPECT_EQ(helper.renew(at(std::numeric_limits<double>::quiet_NaN())),
              (HelperReply{HelperStatusCode::rejected, "deadline refused: notFinite"}));
    EXPECT_EQ(lines.back(), "rejected renew: deadline nan (notFinite)");

    EXPECT_EQ(helper.renew(at(kNow + 10)), HelperReply::ok());
    EXPECT_EQ(lines.back(), "lease renewed until 2027-01-15 08:00:10 +0000");
    clock.advance(Seconds(10));
    EXPECT_EQ(runner.runs.back(), kSleepOff) << "reverted at the earlier deadline";
    EXPECT_EQ(lines, (std::vector<QString>{"sleepDisabled(true) ok",
                                           "rejected renew: deadline nan (notFinite)",
                                           "lease renewed until 2027-01-15 08:00:10 +0000",
                                           "lease deadline passed (2027-01-15 08:00:10 +0000); "
                                           "reverting",
                                           "disablesleep 0 ok"}));
    EXPECT_FALSE(helper.currentLease());
}

// revertHeld runs both reverts even after the first fails, then answers revertFailed and keeps the
// whole lease. The second call succeeds with default outcomes and clears it, and the third finds
// nothing held, so exactly four pmset runs happen. The kNow + 86400 deadline is logged as the next
// day at 08:00.
TEST_F(HelperServiceTest, RevertHeldRevertsAtOnceAndReportsWhatStaysHeld) {
    store.stored = LeaseRecord::Held{lease(true, true, kNow + 86400)};
    auto& helper = makeService();
    finish(helper.start());
    runner.script = {PmsetOutcome::Exited{1, "no"}, PmsetOutcome::TimedOut{}};
    EXPECT_EQ(finish(helper.revertHeld()),
              (HelperReply{HelperStatusCode::revertFailed, "pmset could not put the change back"}));
    EXPECT_EQ(runner.runs, (std::vector<QStringList>{kSleepOff, kLowPowerOff}));
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, true, kNow + 86400)});

    EXPECT_EQ(finish(helper.revertHeld()), HelperReply::ok());
    EXPECT_EQ(store.stored, LeaseRecord::None{});
    EXPECT_EQ(finish(helper.revertHeld()), HelperReply::ok()) << "nothing held";
    EXPECT_EQ(runner.runs.size(), 4u);
    EXPECT_EQ(lines, (std::vector<QString>{
                         "lease on file at start: sleep true, low power true, until 2027-01-16 "
                         "08:00:00 +0000",
                         "revert requested; reverting what the lease holds",
                         "disablesleep 0 failed; will retry", "lowpowermode 0 failed; will retry",
                         "revert requested; reverting what the lease holds", "disablesleep 0 ok",
                         "lowpowermode 0 ok"}));
}

TEST_F(HelperServiceTest, AFailedExpiryIsRetriedEveryTick) {
    auto& helper = makeService();
    EXPECT_EQ(finish(helper.apply(HelperOperation::lowPowerMode(true), at(kNow + 5))),
              HelperReply::ok());
    runner.script = {PmsetOutcome::Exited{1, ""}};
    clock.advance(Seconds(5));
    EXPECT_EQ(lines.back(), "lowpowermode 0 failed; will retry");
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(false, true, kNow + 5)});

    clock.advance(Seconds(29.9));
    EXPECT_EQ(runner.runs.size(), 2u);
    clock.advance(Seconds(0.1));
    EXPECT_EQ(runner.runs.size(), 3u);
    EXPECT_EQ(lines.back(), "lowpowermode 0 ok");
    EXPECT_EQ(store.stored, LeaseRecord::None{});
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// Building the service runs nothing; start() reverts a stale lease, and only the flag it holds.
TEST_F(HelperServiceTest, ALeasePastItsDeadlineIsPutBackAtStart) {
    store.stored = LeaseRecord::Held{lease(true, false, kNow - 3600)};
    auto& helper = makeService();
    EXPECT_TRUE(runner.runs.empty()) << "construction only reads";
    finish(helper.start());
    EXPECT_EQ(runner.runs, (std::vector<QStringList>{kSleepOff}));
    EXPECT_EQ(store.stored, LeaseRecord::None{});
    EXPECT_EQ(lines, (std::vector<QString>{
                         "lease on file at start: sleep true, low power false, until 2027-01-15 "
                         "07:00:00 +0000",
                         "lease deadline passed (2027-01-15 07:00:00 +0000); reverting",
                         "disablesleep 0 ok"}));
}

// Each pass builds a new service and clears lines, so the final check sees only the 1e308 case: a
// deadline past the limit is logged, replaced by the clock's present (08:00:00) and so expires at
// once. kNow + 2678400 is kept, while half a second more is already put back.
TEST_F(HelperServiceTest, ALeaseOnFileRunningPastTheLongestLeaseIsPutBackAtStart) {
    struct Case {
        double deadline;
        bool putBack;
    };
    const std::vector<Case> cases = {
        {kNow + 2678400, false},
        {kNow + 2678400.5, true},
        {1e308, true},
    };
    for (const auto& [deadline, putBack] : cases) {
        SCOPED_TRACE(deadline);
        lines.clear();
        runner.runs.clear();
        store.stored = LeaseRecord::Held{lease(true, false, deadline)};
        auto& helper = makeService();
        finish(helper.start());
        EXPECT_EQ(runner.runs,
                  putBack ? std::vector<QStringList>{kSleepOff} : std::vector<QStringList>{});
        EXPECT_EQ(store.stored.is<LeaseRecord::None>(), putBack);
    }
    EXPECT_EQ(lines, (std::vector<QString>{
                         "lease on file runs until 1e+308, past the longest lease; reverting what "
                         "it holds",
                         "lease on file at start: sleep true, low power false, until 2027-01-15 "
                         "08:00:00 +0000",
                         "lease deadline passed (2027-01-15 08:00:00 +0000); reverting",
                         "disablesleep 0 ok"}));
}

// Unreadable is taken as both flags held and due at once. The deadline logged is the clock's time
// when makeService() ran, not the time 2 s later when start() was called.
TEST_F(HelperServiceTest, AnUnreadableLeaseIsTakenAsBothHeldAndDueNow) {
    store.stored = LeaseRecord::Unreadable{};
    auto& helper = makeService();
    clock.advance(Seconds(2));
    finish(helper.start());
    EXPECT_EQ(runner.runs, (std::vector<QStringList>{kSleepOff, kLowPowerOff}));
    EXPECT_EQ(store.stored, LeaseRecord::None{});
    EXPECT_EQ(lines, (std::vector<QString>{
                         "lease file unreadable; reverting sleep and low power to be safe",
                         "lease on file at start: sleep true, low power true, until 2027-01-15 "
                         "08:00:00 +0000",
                         "lease deadline passed (2027-01-15 08:00:00 +0000); reverting",
                         "disablesleep 0 ok", "lowpowermode 0 ok"}));
}

// A lease holding neither flag is still kept until its deadline, then cleared without any pmset
// run.
TEST_F(HelperServiceTest, AnEmptyLeaseOnFileIsHeldUntilItsDeadlineWithoutRunningPmset) {
    store.stored = LeaseRecord::Held{lease(false, false, kNow + 60)};
    auto& helper = makeService();
    finish(helper.start());
    EXPECT_TRUE(helper.currentLease());
    clock.advance(Seconds(60));
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_FALSE(helper.currentLease());
    EXPECT_EQ(store.stored, LeaseRecord::None{});
}

// holding keeps the first pmset run suspended, so the second apply waits at the gate without
// writing its lease. renew() does not wait: it moves the deadline to kNow + 90 at once. Once the
// first run is released, the second passes the gate, starts its run and raises the deadline to its
// own kNow + 120.
TEST_F(HelperServiceTest, GatedCallsRunInArrivalOrderWhileRenewPassesTheGate) {
    auto& helper = makeService();
    runner.holding = true;
    std::vector<HelperReply> replies;
    auto call = [&](double deadline) -> QCoro::Task<void> {
        auto applied = helper.apply(HelperOperation::sleepDisabled(true), at(deadline));
        replies.push_back(co_await applied);
    };
    auto first = call(kNow + 60);
    auto second = call(kNow + 120);
    ASSERT_EQ(runner.runs.size(), 1u) << "the second waits at the gate";
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 60)});

    // The gate is taken by a running pmset; a renewal does not wait for it.
    EXPECT_EQ(helper.renew(at(kNow + 90)), HelperReply::ok());
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 90)});

    runner.releaseNext();
    ASSERT_EQ(runner.runs.size(), 2u) << "the second runs once the first has finished";
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 120)});
    runner.releaseNext();
    EXPECT_EQ(replies, (std::vector<HelperReply>{HelperReply::ok(), HelperReply::ok()}));
}

// The sleep revert fails, a renewal lands while the low power revert is held, and afterwards only
// sleep remains, under the renewed kNow + 900. The revert removes just the flag it put back and
// keeps the renewal it did not make.
TEST_F(HelperServiceTest, ARenewalDuringARevertSurvivesIt) {
    store.stored = LeaseRecord::Held{lease(true, true, kNow + 600)};
    auto& helper = makeService();
    finish(helper.start());
    runner.holding = true;
    std::optional<HelperReply> reply;
    auto body = [&]() -> QCoro::Task<void> {
        auto reverted = helper.revertHeld();
        reply = co_await reverted;
    };
    auto revert = body();
    runner.releaseNext(PmsetOutcome::Exited{1, "busy"});
    EXPECT_EQ(helper.renew(at(kNow + 900)), HelperReply::ok());
    runner.releaseNext();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, HelperStatusCode::revertFailed);
    EXPECT_EQ(store.stored, LeaseRecord::Held{lease(true, false, kNow + 900)});
}
