#pragma once

#include "runtime/ManualClock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace wyndlark::testkit {

// How long a run of the built programs waits for a state it drives them to: what a sanitized build
// on a loaded machine needs, far more than a state usually takes. A wait for the very state costs
// a passing run nothing more for it.
inline constexpr std::chrono::seconds kStateLimit{90};

// Runs the event loop until `done` holds or `limit` has passed; returns whether it holds.
template <typename Predicate>
bool pumpUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count()) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Awaits `task` and stores its result, while the caller goes on. A plain function, so that the
// task it awaits lives in its own coroutine frame.
template <typename T>
QCoro::Task<void> storeResult(QCoro::Task<T> task, std::optional<T>& result) {
    result.emplace(co_await task);
}

// Runs the event loop until `task` has finished and gives its result.
template <typename T>
T finish(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::optional<T> result;
    auto running = storeResult(std::move(task), result);
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, limit));
    return std::move(*result);
}

// Runs the event loop until `task` has finished, moving `clock` on by `step` whenever work waits on
// it; gives the task's result. `advances`, when given, counts the moves.
template <typename T>
T finishAdvancing(QCoro::Task<T> task, runtime::ManualClock& clock, runtime::Seconds step,
                  int* advances = nullptr,
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::optional<T> result;
    auto running = storeResult(std::move(task), result);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!result && elapsed.elapsed() <= limit.count()) {
        if (!pumpUntil([&] { return result.has_value() || clock.pendingCount() > 0; },
                       limit - std::chrono::milliseconds(elapsed.elapsed()))) {
            break;
        }
        if (!result) {
            clock.advance(step);
            if (advances) {
                ++*advances;
            }
        }
    }
    EXPECT_TRUE(result.has_value());
    return std::move(*result);
}

inline QCoro::Task<void> markFinished(QCoro::Task<void> task, bool& finished) {
    co_await task;
    finished = true;
}

// Runs the event loop until `task` has finished.
inline void finish(QCoro::Task<void> task,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    bool finished = false;
    auto running = markFinished(std::move(task), finished);
    EXPECT_TRUE(pumpUntil([&] { return finished; }, limit));
}

} // namespace wyndlark::testkit
