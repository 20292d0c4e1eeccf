#include "runtime/LiveClock.h"
#include "runtime/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

using namespace wyndlark::runtime;

TEST(ManualClock, AdvanceFiresDueWorkInTimeOrderIncludingWorkItSchedules) {
    ManualClock clock;
    const MonoTime start = clock.monotonicNow();
    std::vector<std::pair<std::string, double>> fired;
    auto record = [&](std::string name) {
        fired.emplace_back(std::move(name), (clock.monotonicNow() - start).count());
    };

    clock.schedule(Seconds(30), [&] { record("30"); });
    clock.schedule(Seconds(10), [&] {
        record("10");
        // Due before the 30 s entry, so it must run before it within the same advance.
        clock.schedule(Seconds(5), [&] { record("10+5"); });
    });
    clock.schedule(Seconds(10), [&] { record("10 second"); });
    const TimerId cancelled = clock.schedule(Seconds(20), [&] { record("cancelled"); });
    clock.cancel(cancelled);
    clock.schedule(Seconds(61), [&] { record("61"); });

    clock.advance(Seconds(60));

    const std::vector<std::pair<std::string, double>> expected = {
        {"10", 10.0}, {"10 second", 10.0}, {"10+5", 15.0}, {"30", 30.0}};
    EXPECT_EQ(fired, expected);
    EXPECT_DOUBLE_EQ((clock.monotonicNow() - start).count(), 60.0);
    EXPECT_EQ(clock.pendingCount(), 1u);
}

TEST(ManualClock, WallTimeFollowsMonotonicTimeUntilStepped) {
    ManualClock clock;
    EXPECT_DOUBLE_EQ(secondsSince1970(clock.now()), ManualClock::kDefaultStart);
    clock.advance(Seconds(2.5));
    EXPECT_DOUBLE_EQ(secondsSince1970(clock.now()), ManualClock::kDefaultStart + 2.5);

    const MonoTime before = clock.monotonicNow();
    clock.setWallTime(wallTime(100.0));
    EXPECT_DOUBLE_EQ(secondsSince1970(clock.now()), 100.0);
    EXPECT_EQ(clock.monotonicNow(), before);
}

TEST(LiveClock, FiresOnTheEventLoopAndHonoursCancel) {
    LiveClock clock;
    bool fired = false;
    bool cancelledFired = false;
    clock.schedule(Seconds(0.02), [&] { fired = true; });
    clock.cancel(clock.schedule(Seconds(0.01), [&] { cancelledFired = true; }));
    EXPECT_FALSE(fired) << "a timer never fires inline";

    QElapsedTimer elapsed;
    elapsed.start();
    while (!fired && elapsed.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelledFired);
}
