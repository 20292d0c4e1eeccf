/*
 * Exercises the coroutine runtime on the Qt event loop. spawn defers a task to the loop, and
 * Completion hands one value to every waiter. SerialChain runs links strictly one after another,
 * and sleep waits on a clock the test advances by hand unless a token cuts it short. offMainThread
 * runs work on another thread and resumes on the main one.
 */
#include "runtime/CancellationToken.h"
#include "runtime/Completion.h"
#include "runtime/MainThread.h"
#include "runtime/ManualClock.h"
#include "runtime/SerialChain.h"
#include "runtime/Sleep.h"
#include "runtime/Spawn.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace wyndlark::runtime;

namespace {

using wyndlark::testkit::pumpUntil;

} // namespace

// Neither the body nor the completion runs inside spawn; the body runs only once events are
// processed, after the caller has gone on.
TEST(Spawn, StartsOnlyAfterTheCallerReturnsToTheEventLoop) {
    std::vector<std::string> order;
    auto done = spawn([&]() -> QCoro::Task<int> {
        order.push_back("task");
        co_return 7;
    });
    order.push_back("caller");
    EXPECT_FALSE(done.isSet());

    ASSERT_TRUE(pumpUntil([&] { return done.isSet(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"caller", "task"}));
    EXPECT_EQ(*done.value(), 7);
}

TEST(Spawn, KeepsTheCapturesOfACoroutineLambdaAliveWhileItIsSuspended) {
    Completion<int> gate;
    // The lambda passed to spawn is a temporary, yet its captured text must still be valid when
    // the coroutine resumes after the gate opens.
    auto done = spawn([gate, text = std::string("captured")]() -> QCoro::Task<std::string> {
        const int n = co_await gate.wait();
        co_return text + std::to_string(n);
    });
    // Lets the spawned task start and suspend on the gate before the value is set.
    QCoreApplication::processEvents();
    gate.set(1);
    ASSERT_TRUE(pumpUntil([&] { return done.isSet(); }));
    EXPECT_EQ(*done.value(), "captured1");
}

TEST(Completion, ResumesEveryWaiterOnceWithTheFirstValue) {
    Completion<int> completion;
    std::vector<int> seen;
    // Each call runs the coroutine up to its await, where it stays until the completion is set.
    auto waiter = [&]() -> QCoro::Task<void> { seen.push_back(co_await completion.wait()); };
    auto first = waiter();
    auto second = waiter();
    EXPECT_TRUE(seen.empty());

    // The first set wins and resumes both waiters before returning; the second is refused and
    // changes nothing.
    EXPECT_TRUE(completion.set(3));
    EXPECT_FALSE(completion.set(4));
    EXPECT_EQ(seen, (std::vector<int>{3, 3}));

    // A waiter that arrives after the value is set gets it without suspending.
    auto late = waiter();
    EXPECT_EQ(seen, (std::vector<int>{3, 3, 3}));
}

// The second link waits for the first even though the first returns false, and the third runs
// after the second gives up.
TEST(SerialChain, RunsLinksInCallOrderWhateverEachOneDid) {
    SerialChain chain;
    std::vector<std::string> order;
    Completion<void> releaseFirst;
    CancellationToken cancelled;
    cancelled.cancel();

    auto first = chain.run([&]() -> QCoro::Task<bool> {
        order.push_back("first starts");
        co_await releaseFirst.wait();
        order.push_back("first ends");
        co_return false; // refused
    });
    auto second = chain.run([&]() -> QCoro::Task<bool> {
        // A cancelled link gives up at once but still completes and lets the next one run.
        if (cancelled.isCancelled()) {
            order.push_back("second cancelled");
            co_return false;
        }
        order.push_back("second ran");
        co_return true;
    });
    bool thirdDone = false;
    auto third = chain.run([&]() -> QCoro::Task<bool> {
        order.push_back("third");
        thirdDone = true;
        co_return true;
    });

    EXPECT_FALSE(chain.isIdle());
    EXPECT_EQ(order, (std::vector<std::string>{"first starts"}));
    releaseFirst.set();
    // Releasing the first link runs the rest of the chain before set returns, with no event
    // processing in between.
    EXPECT_TRUE(thirdDone);
    EXPECT_EQ(order, (std::vector<std::string>{"first starts", "first ends", "second cancelled",
                                               "third"}));
    EXPECT_TRUE(chain.isIdle());
}

TEST(Sleep, EndsAfterItsDurationOnTheClock) {
    ManualClock clock;
    std::optional<bool> result;
    // A coroutine lambda must outlive its coroutine: name it instead of calling a temporary.
    auto body = [&]() -> QCoro::Task<void> {
        auto sleeping = sleep(clock, Seconds(30));
        result = co_await sleeping;
    };
    auto task = body();
    // 29.9 s is short of the deadline; the last 0.1 s reaches it, and a sleep that runs its full
    // time yields true.
    clock.advance(Seconds(29.9));
    EXPECT_FALSE(result.has_value());
    clock.advance(Seconds(0.1));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
}

TEST(Sleep, CancelledSleepEndsEarlyWithoutError) {
    ManualClock clock;
    CancellationToken token;
    std::optional<bool> result;
    auto body = [&]() -> QCoro::Task<void> {
        auto sleeping = sleep(clock, Seconds(3600), token);
        result = co_await sleeping;
    };
    auto task = body();
    // Cancelling ends the sleep with false and removes its timer from the clock.
    token.cancel();
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(clock.pendingCount(), 0u) << "the cancelled sleep's timer is withdrawn";

    std::optional<bool> already;
    auto againBody = [&]() -> QCoro::Task<void> {
        auto sleeping = sleep(clock, Seconds(1), token);
        already = co_await sleeping;
    };
    auto again = againBody();
    ASSERT_TRUE(already.has_value()) << "an already cancelled token does not wait at all";
    EXPECT_FALSE(*already);
}

TEST(OffMainThread, RunsElsewhereAndResumesOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    std::optional<std::thread::id> workerThread;
    std::optional<std::thread::id> resumedOn;
    auto body = [&]() -> QCoro::Task<void> {
        auto working = offMainThread([] { return std::this_thread::get_id(); });
        workerThread = co_await working;
        resumedOn = std::this_thread::get_id();
    };
    auto task = body();
    ASSERT_TRUE(pumpUntil([&] { return resumedOn.has_value(); }));
    EXPECT_NE(*workerThread, mainThread);
    EXPECT_EQ(*resumedOn, mainThread);
}

#ifndef NDEBUG
TEST(MainThreadDeathTest, ADebugBuildStopsAtAMainThreadOnlyCallFromAnotherThread) {
    // The threadsafe style re-runs the death statement in a fresh process, which suits a statement
    // that starts a thread. The call on the main thread passes, and only the call from the new
    // thread aborts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    assertMainThread();
    EXPECT_DEATH(std::thread([] { assertMainThread(); }).join(),
                 "main-thread-only object was used from another thread");
}
#endif
