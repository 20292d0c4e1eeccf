/*
 * Tests the clocks that runtime work is scheduled on, and the timer queue beneath them.
 * ManualClock moves only when advance is called, and it runs due work during that call; its wall
 * time follows monotonic time until it is set. LiveClock fires work from the Qt event loop, so its
 * tests pump QCoreApplication::processEvents until a flag flips or a deadline passes. The
 * boot-time test runs this same binary again inside a Linux time namespace through unshare, and an
 * environment variable makes the child take the other branch. TimerQueue is driven directly
 * through add, cancel, wakeAt and takeDue.
 */
#include "runtime/LiveClock.h"
#include "runtime/ManualClock.h"
#include "runtime/TimerQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wyndlark::runtime;

// Traced: entries fall due at 30, 10 (which adds one at 10+5=15), 10 again, 20 (cancelled) and 61.
// An advance of 60 runs 10, 10, 15 and 30 in that order, leaving only the 61 s entry.
TEST(ManualClock, AdvanceFiresDueWorkInTimeOrderIncludingWorkItSchedules) {
    ManualClock clock;
    const MonoTime start = clock.monotonicNow();
    std::vector<std::pair<std::string, double>> fired;
    auto record = [&](std::string name) {
        // Stores the clock's elapsed time at the moment each piece of work runs, so the expected
        // pairs check when the clock said it was, not just the order.
        fired.emplace_back(std::move(name), (clock.monotonicNow() - start).count());
    };

    // Delays count from the clock's current time, which is still start here.
    clock.schedule(Seconds(30), [&] { record("30"); });
    clock.schedule(Seconds(10), [&] {
        record("10");
        // Due before the 30 s entry, so it must run before it within the same advance.
        clock.schedule(Seconds(5), [&] { record("10+5"); });
    });
    // Due at the same time as the entry above; the expected order shows that ties run in the order
    // they were scheduled.
    clock.schedule(Seconds(10), [&] { record("10 second"); });
    const TimerId cancelled = clock.schedule(Seconds(20), [&] { record("cancelled"); });
    // Cancelled before it falls due, so it neither fires nor counts as pending.
    clock.cancel(cancelled);
    clock.schedule(Seconds(61), [&] { record("61"); });

    clock.advance(Seconds(60));

    const std::vector<std::pair<std::string, double>> expected = {
        {"10", 10.0}, {"10 second", 10.0}, {"10+5", 15.0}, {"30", 30.0}};
    EXPECT_EQ(fired, expected);
    // Time ends at exactly start + 60, even though the last work that fired ran at 30.
    EXPECT_DOUBLE_EQ((clock.monotonicNow() - start).count(), 60.0);
    // Only the 61 s entry remains, past the advance; the cancelled entry is not counted.
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST(ManualClock, WallTimeFollowsMonotonicTimeUntilStepped) {
    ManualClock clock;
    // A fresh clock's wall time begins at kDefaultStart.
    EXPECT_DOUBLE_EQ(secondsSince1970(clock.now()), ManualClock::kDefaultStart);
    clock.advance(Seconds(2.5));
    EXPECT_DOUBLE_EQ(secondsSince1970(clock.now()), ManualClock::kDefaultStart + 2.5);

    const MonoTime before = clock.monotonicNow();
    // Setting the wall time steps only the wall clock; the next check shows that monotonic time
    // did not move.
    clock.setWallTime(wallTime(100.0));
    EXPECT_DOUBLE_EQ(secondsSince1970(clock.now()), 100.0);
    EXPECT_EQ(clock.monotonicNow(), before);
}

TEST(LiveClock, FiresOnTheEventLoopAndHonoursCancel) {
    LiveClock clock;
    QElapsedTimer elapsed;
    elapsed.start();
    bool fired = false;
    qint64 firedAfter = 0;
    bool cancelledFired = false;
    clock.schedule(Seconds(0.02), [&] {
        fired = true;
        firedAfter = elapsed.elapsed();
    });
    // The cancelled work was the earliest: the clock wakes for it, and must run nothing then.
    clock.cancel(clock.schedule(Seconds(0.01), [&] { cancelledFired = true; }));
    // Checked before any events are processed, so work with a 20 ms delay must not have run inside
    // schedule.
    EXPECT_FALSE(fired) << "a timer never fires inline";

    // Waits of up to 50 ms each, capped at 2 s in total, so a clock that never fires fails the
    // test instead of hanging it.
    while (!fired && elapsed.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(fired);
    // The timer was started before schedule, so the 0.02 s delay means at least 20 ms have passed.
    EXPECT_GE(firedAfter, 20);
    EXPECT_FALSE(cancelledFired);
}

// A machine that slept shows as boot time ahead of the monotonic clock. A time namespace whose
// boot time is an hour ahead stands for that: the clock must count in boot time, and its timers
// must fall due on boot time too, neither an hour late nor at once.
TEST(LiveClock, CountsAndWaitsInBootTime) {
    // Child branch: only the parent below sets this variable, and it runs the child in a namespace
    // whose boot time is 3600 s ahead.
    if (qEnvironmentVariableIsSet("WYNDLARK_BOOT_TIME_AHEAD")) {
        LiveClock clock;
        // Gap between this clock and steady_clock; with boot time 3600 s ahead, a threshold of
        // 3500 leaves margin for the time between the two reads.
        const auto ahead = clock.monotonicNow().time_since_epoch() -
                           std::chrono::duration_cast<Seconds>(
                               std::chrono::steady_clock::now().time_since_epoch());
        EXPECT_GT(ahead.count(), 3500.0);
        bool fired = false;
        clock.schedule(Seconds(0.05), [&] { fired = true; });
        QElapsedTimer elapsed;
        elapsed.start();
        while (!fired && elapsed.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_TRUE(fired);
        // The 50 ms timer must not fire at once: 40 ms allows for timer slack, and the 5 s cap
        // above catches one that would be an hour late.
        EXPECT_GE(elapsed.elapsed(), 40);
        return;
    }
    // A probe run of unshare: if it is missing or time namespaces are refused, the test is skipped
    // rather than failed.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--time"), QStringLiteral("--boottime"),
                                            QStringLiteral("3600"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
        GTEST_SKIP() << "this machine cannot make a time namespace";
    }
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WYNDLARK_BOOT_TIME_AHEAD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Forwarded channels make the child's gtest output appear in this test's output.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // A time namespace applies to processes created after unshare, hence --fork, so the test
    // binary runs as the new child.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--time"), QStringLiteral("--boottime"), QStringLiteral("3600"),
                 QStringLiteral("--fork"), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=LiveClock.CountsAndWaitsInBootTime")});
    // The filter limits the child to this test; exit code 0 means its expectations held.
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}

// Each entry has an earliest and a latest time. Alone, entry 1 wakes the queue at its latest time,
// 4. Entry 2 pulls the wake-up to 3.5, and at 3.5 both run, entry 1 first because its earliest
// time, 3, comes first.
TEST(TimerQueue, WorkThatMayWaitRunsWithTheWakeUpOfWorkThatMayNot) {
    TimerQueue queue;
    // A MonoTime the given number of seconds after the clock's epoch.
    const auto at = [](double seconds) { return MonoTime(Seconds(seconds)); };
    std::vector<std::string> ran;
    // takeDue hands out one due piece of work per call; the loop ends at the first empty result.
    const auto runDue = [&](double now) {
        while (auto work = queue.takeDue(at(now))) {
            (*work)();
        }
    };
    queue.add(1, at(3), at(4), [&] { ran.push_back("may wait a second"); });
    EXPECT_EQ(queue.wakeAt(), at(4)) << "alone, it wakes the clock at the end of its window";
    queue.add(2, at(3.5), at(3.5), [&] { ran.push_back("on time"); });
    queue.add(3, at(3.2), at(3.2), [&] { ran.push_back("cancelled"); });
    queue.cancel(3);
    EXPECT_EQ(queue.wakeAt(), at(3.5)) << "work on time sets the wake-up; cancelled work none";

    // At 2.9 the earliest time of every entry is still ahead.
    runDue(2.9);
    EXPECT_TRUE(ran.empty()) << "nothing is due before its time";
    runDue(3.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"may wait a second", "on time"}))
        << "one wake-up runs both, in the order they fall due";
    // Once the queue is empty there is no wake-up time at all.
    EXPECT_EQ(queue.wakeAt(), std::nullopt);
}
