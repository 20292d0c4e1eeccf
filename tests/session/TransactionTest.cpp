/*
 * Exercises the transaction runner through SessionHarness: each test opens or runs named
 * transactions whose bodies only record their names. It then checks the refusal returned, the
 * published error and fail count, the logged errors, the notifications posted and whether the
 * recovery lock is free afterwards. Lock contention comes from taking the lock through the harness
 * and advancing its manual clock past ten seconds. Journal failures come from writing bad content
 * to the state file before a run.
 */
#include "support/SessionHarness.h"

#include "app/state/UnfinishedCommandRecord.h"
#include "runtime/Text.h"
#include "support/Files.h"

#include <QFile>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::LockHoldingChild;
using testkit::pumpUntil;
using testkit::SessionHarness;
using Refusal = TransactionRefusal;

// Appended directly after a refusal prefix and the store's error description, and also after the
// bare description in the notification body; it starts with a full stop for that reason.
const QString kDetail = QStringLiteral(
    ". Wyndlark has changed nothing and will not start, extend or end sessions until the file is "
    "fixed or moved by hand; it is the only record of what a previous run changed.");

// A body that records its name and finishes at once.
TransactionRunner::Body<void> noting(std::vector<QString>& ran, QString name) {
    // Captures `ran` by reference, so the vector must outlive every transaction that uses this
    // body. The check that the handle is not released shows a body only runs while the lock is
    // held.
    return [&ran, name](RecoveryLock::Held held) -> QCoro::Task<void> {
        EXPECT_FALSE(held.handle().isReleased());
        ran.push_back(name);
        co_return;
    };
}

// Expected LockBusy text for command `name`; the unfinished-command test appends the holder
// description to it.
QString busyText(const SessionHarness& harness, const QString& name) {
    return name + " skipped, nothing changed: recovery lock " + harness.lock().path +
           " still held by another process after 10 s (backstop running?)";
}

// With the lock held elsewhere, "start" waits on it and "extend" queues behind "start" until the
// refusal.
TEST(Transactions, RunInCallOrderAndARefusalAtTheLockDoesNotHoldUpTheNext) {
    SessionHarness harness;
    harness.build();
    auto other = harness.takeLock();
    ASSERT_TRUE(other);
    std::vector<QString> ran;

    auto start = harness.open<void>("start", Deferred::end(EndReason::timer), noting(ran, "start"));
    auto extend = harness.open<void>("extend", std::nullopt, noting(ran, "extend"));
    // Advancing before the first poll is registered would move the clock past nothing.
    ASSERT_TRUE(pumpUntil([&] { return harness.clock.pendingCount() > 0; }))
        << "the first transaction polls the lock on the manual clock";

    // 9.9 s stays under the ten-second limit; the pump with an always-false predicate just runs
    // the event loop for 50 ms.
    harness.clock.advance(runtime::Seconds(9.9));
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(start->has_value());
    EXPECT_FALSE(extend->has_value()) << "the second waits for the first";
    // The poll after the tenth second.
    harness.clock.advance(runtime::Seconds(0.15));
    // 9.9 + 0.15 = 10.05 s passes the limit; no pump is needed because the advance itself delivers
    // the refusing poll.
    ASSERT_TRUE(start->has_value());
    EXPECT_EQ(**start, std::unexpected(Refusal(Refusal::LockBusy{busyText(harness, "start")})));
    EXPECT_EQ(harness.core->published.lastError(), busyText(harness, "start"));
    EXPECT_EQ(harness.core->published.failCount(), 1);
    EXPECT_EQ(harness.log.errors(), QStringList{busyText(harness, "start")});
    EXPECT_EQ(harness.core->lifecycle.pendingEnd, std::nullopt) << "a busy lock records nothing";
    EXPECT_TRUE(ran.empty());

    // Freeing the lock lets the queued "extend" take it, run its body and release it again.
    other->release();
    ASSERT_TRUE(pumpUntil([&] { return extend->has_value(); }));
    EXPECT_TRUE(**extend);
    EXPECT_EQ(ran, std::vector<QString>{"extend"});
    EXPECT_TRUE(harness.lockIsFree());
}

// One case per answer the process table gives for the recorded pid. Each case checks the holder
// text added to the busy message, and whether a notification is posted once for that pid.
TEST(Transactions, ABusyLockNamesTheCommandRecordedAndAnnouncesAStillRunningOneOncePerPid) {
    const ProcessIdentity identity{100, 5000, QStringLiteral("boot-A")};
    const QString prefix = QStringLiteral("; `/usr/bin/pmset -b lowpowermode 0`, left running by "
                                          "Wyndlark since 2027-01-15T08:00:00Z,");
    // `recorded` is the identity stored with the command, `lookup` is what the process table
    // answers for pid 4242, `holder` is the expected suffix, and `announced` says whether a
    // notification is expected.
    struct Case {
        const char* name;
        std::optional<ProcessIdentity> recorded;
        ProcessLookup lookup;
        QString holder;
        bool announced;
    };
    const std::vector<Case> cases = {
        {"still the same process", identity,
         ProcessLookup(ProcessLookup::Present{ProcessSignalState{1, false, identity}}),
         prefix + " still runs as pid 4242 and holds it; stop it by hand with sudo kill 4242",
         true},
        {"gone", identity, ProcessLookup(ProcessLookup::Absent{}),
         prefix + " has exited since, so another process holds it", false},
        {"no identity recorded", std::nullopt,
         ProcessLookup(ProcessLookup::Present{ProcessSignalState{1, false, identity}}),
         prefix + " may still hold it, but Wyndlark cannot confirm that pid 4242 is still that "
                  "command, so it names no process to stop",
         false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build();
        // The record below names pid 4242, so this lookup is what the runner sees for it.
        harness.processTable.emplace(4242, c.lookup);
        const UnfinishedCommandRecord record{4242, "/usr/bin/pmset -b lowpowermode 0",
                                             harness.clock.now(), c.recorded};
        const QString recordFile = harness.file(Store::unfinishedCommandFileName);
        ASSERT_TRUE(Store(harness.paths).write(record, recordFile));
        auto other = harness.takeLock();
        ASSERT_TRUE(other);

        // Two busy refusals in a row both carry the holder suffix, yet at most one notification is
        // posted.
        for (const QString& name : {QStringLiteral("start"), QStringLiteral("end")}) {
            std::vector<QString> ran;
            auto result = harness.open<void>(name, std::nullopt, noting(ran, name));
            ASSERT_TRUE(pumpUntil([&] { return harness.clock.pendingCount() > 0; }));
            // A single step of 10.05 s takes the clock past the ten-second limit.
            harness.clock.advance(runtime::Seconds(10.05));
            ASSERT_TRUE(pumpUntil([&] { return result->has_value(); }));
            EXPECT_EQ(harness.core->published.lastError(), busyText(harness, name) + c.holder);
        }
        // Drops the leading "; " so the holder reads as a clause in the notification body.
        const QString holder = c.holder.mid(2);
        const std::vector<testkit::RecordingNotifier::Posted> once = {
            {"Power command still running", "The recovery lock is busy: " + holder +
                                                ". Wyndlark changes nothing until the lock is "
                                                "free."}};
        EXPECT_EQ(harness.notifier.posted,
                  c.announced ? once : std::vector<testkit::RecordingNotifier::Posted>{});

        if (c.announced) {
            // Taking the lock forgets the announcement, so the same pid is announced again.
            other->release();
            std::vector<QString> ran;
            ASSERT_TRUE(harness.run<void>("extend", std::nullopt, noting(ran, "extend")));
            // A transaction that takes the lock removes the record, so it is written again for the
            // next busy refusal.
            EXPECT_FALSE(QFile::exists(recordFile)) << "taking the lock removes the record";
            ASSERT_TRUE(Store(harness.paths).write(record, recordFile));
            other = harness.takeLock();
            auto result = harness.open<void>("end", std::nullopt, noting(ran, "end"));
            ASSERT_TRUE(pumpUntil([&] { return harness.clock.pendingCount() > 0; }));
            harness.clock.advance(runtime::Seconds(10.05));
            ASSERT_TRUE(pumpUntil([&] { return result->has_value(); }));
            // A second post for the same pid shows that taking the lock cleared the earlier
            // announcement.
            EXPECT_EQ(harness.notifier.posted.size(), 2u);
        }
        other->release();
    }
}

// Three refusals from an unreadable state file: all count as failures and leave the lock free, but
// notifications are posted only once per distinct error.
TEST(Transactions, AnUnreadableJournalRefusesFreesTheLockAndIsAnnouncedOncePerError) {
    SessionHarness harness;
    harness.build();
    const QString stateFile = harness.file(Store::stateFileName);
    std::vector<QString> ran;

    testkit::writeFile(stateFile, "garbage");
    // The expected text comes from the store's own parse of the file, so the test does not depend
    // on the parser's wording.
    const QString garbage = Store(harness.paths).loadState().error().description();
    const auto start = harness.run<void>("start", std::nullopt, noting(ran, "start"));
    EXPECT_EQ(start, std::unexpected(Refusal(Refusal::JournalUnreadable{
                         "start refused, nothing changed: " + garbage + kDetail})));
    EXPECT_TRUE(harness.lockIsFree());
    const auto end = harness.run<void>("end", Deferred::end(EndReason::user), noting(ran, "end"));
    EXPECT_EQ(end, std::unexpected(Refusal(Refusal::JournalUnreadable{
                       "end refused, nothing changed: " + garbage + kDetail})));
    EXPECT_EQ(harness.core->published.lastError(),
              "end refused, nothing changed: " + garbage + kDetail);
    EXPECT_EQ(harness.core->lifecycle.pendingEnd, std::nullopt);

    // Valid JSON with a value of the wrong type yields a different description; the ASSERT_NE
    // keeps the third refusal a new error, so it is announced.
    testkit::writeFile(stateFile, R"({"sleepDisabledByUs": 3})");
    const QString wrongType = Store(harness.paths).loadState().error().description();
    ASSERT_NE(wrongType, garbage);
    EXPECT_FALSE(harness.run<void>("extend", std::nullopt, noting(ran, "extend")));

    EXPECT_TRUE(ran.empty());
    // Three failures but two notifications, because "start" and "end" failed with the same
    // description.
    EXPECT_EQ(harness.core->published.failCount(), 3);
    const std::vector<testkit::RecordingNotifier::Posted> announced = {
        {"Recovery journal unreadable", garbage + kDetail},
        {"Recovery journal unreadable", wrongType + kDetail},
    };
    EXPECT_EQ(harness.notifier.posted, announced);
    EXPECT_TRUE(harness.lockIsFree());
}

} // namespace
} // namespace wyndlark
