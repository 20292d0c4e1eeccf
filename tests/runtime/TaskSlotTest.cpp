/*
 * Tests TaskSlot, which holds at most one task: scheduling replaces the earlier one, cancel drops
 * or stops it, and release lets a started task run on outside the slot. ManualClock drives both
 * the start delays and the work's own 5 s sleep, while pumpUntil runs the event loop so that
 * coroutines resumed by cancellation can continue. A task whose guard object or slot is destroyed
 * before its delay never starts.
 */
#include "runtime/TaskSlot.h"
#include "runtime/ManualClock.h"
#include "runtime/Sleep.h"
#include "support/EventLoop.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace wyndlark::runtime;
using wyndlark::testkit::pumpUntil;

namespace {

// Work that records its name when it starts, and again when a 5 s wait of its own has passed
// (with "cancelled" when its token ended that wait instead).
TaskSlot::Work recording(std::vector<std::string>& log, ManualClock& clock, std::string name) {
    return [&log, &clock, name](CancellationToken token) -> QCoro::Task<void> {
        log.push_back(name);
        // sleep gives true if the full 5 s passed and false if the token ended the wait first.
        auto waiting = sleep(clock, Seconds(5), token);
        const bool slept = co_await waiting;
        log.push_back(name + (slept ? " waited" : " cancelled"));
    };
}

TEST(TaskSlot, ATaskStartsAfterItsDelayUnlessReplacedOrCancelledFirst) {
    ManualClock clock;
    QObject guard;
    TaskSlot slot(guard, clock);
    std::vector<std::string> log;

    // Traced: first is due at 2; at 1, second replaces it and is due at 3.
    const TaskSlot::Id first = slot.schedule(Seconds(2), recording(log, clock, "first"));
    clock.advance(Seconds(1));
    const TaskSlot::Id second = slot.schedule(Seconds(2), recording(log, clock, "second"));
    EXPECT_NE(first, second) << "a new schedule is a new task";
    EXPECT_EQ(slot.current(), second);
    EXPECT_TRUE(slot.isPending());

    // At 2.9 nothing has started; the next 0.1 reaches 3, when second starts.
    clock.advance(Seconds(1.9));
    EXPECT_TRUE(log.empty()) << "the second task counts its delay from its own schedule";
    clock.advance(Seconds(0.1));
    EXPECT_EQ(log, std::vector<std::string>{"second"}) << "the replaced task never starts";
    EXPECT_FALSE(slot.isPending());
    EXPECT_EQ(slot.current(), second) << "a started task stays the one the slot holds";

    // Scheduling third replaces the started second, which cancels second's token; cancel then
    // drops the pending third.
    slot.schedule(Seconds(1), recording(log, clock, "third"));
    slot.cancel();
    EXPECT_EQ(slot.current(), std::nullopt);
    // The cancelled coroutine continues only once the event loop runs, hence the pump until its
    // second log entry.
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 2; }));
    // Advancing well past third's delay shows that it never starts.
    clock.advance(Seconds(10));
    EXPECT_EQ(log, (std::vector<std::string>{"second", "second cancelled"}))
        << "replacing a started task cancels its token; the cancelled pending one never starts";
}

TEST(TaskSlot, AReleasedTaskRunsOnAndNothingStartsOnceTheGuardOrTheSlotIsGone) {
    ManualClock clock;
    std::vector<std::string> log;
    {
        QObject guard;
        TaskSlot slot(guard, clock);
        slot.schedule(Seconds(1), recording(log, clock, "released"));
        clock.advance(Seconds(1));
        // After release, the slot no longer holds the task: the cancel below does not reach it,
        // and it completes its 5 s wait.
        slot.release();
        EXPECT_EQ(slot.current(), std::nullopt);
        slot.cancel();
        clock.advance(Seconds(5));
        EXPECT_EQ(log, (std::vector<std::string>{"released", "released waited"}));

        auto doomed = std::make_unique<QObject>();
        TaskSlot guarded(*doomed, clock);
        guarded.schedule(Seconds(1), recording(log, clock, "guard gone"));
        // The guard is destroyed before the 1 s delay ends, so the task never starts.
        doomed.reset();
        clock.advance(Seconds(1));

        TaskSlot destroyed(guard, clock);
        // The slot is destroyed at the end of the scope, before its delay ends.
        destroyed.schedule(Seconds(1), recording(log, clock, "slot gone"));
    }
    clock.advance(Seconds(10));
    EXPECT_EQ(log.size(), 2u) << "neither the unguarded nor the destroyed slot's task started";
    // Nothing is left on the clock: the destroyed slots and the finished sleeps leave no timers.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

} // namespace
