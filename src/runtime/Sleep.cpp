/*
 * sleep is an awaiter that arms both a clock timer and a cancellation callback, which share one
 * SleepState. Whichever acts first sets done, so the coroutine resumes once, and completed records
 * whether the timer won. The timer path unregisters the cancel callback. The cancel path cancels
 * the timer and resumes through a post to the main thread.
 */
#include "runtime/Sleep.h"

#include "runtime/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>

namespace wyndlark::runtime {

namespace {

struct SleepState {
    bool done = false;
    bool completed = false;
    TimerId timer = 0;
    CancellationToken::Registration registration = 0;
    std::coroutine_handle<> waiter;
};

struct SleepAwaiter {
    Clock& clock;
    Seconds duration;
    CancellationToken token;
    // The awaiter and both callbacks hold this state, so a callback that comes second still reads
    // done and returns.
    std::shared_ptr<SleepState> state = std::make_shared<SleepState>();

    // A token already cancelled skips suspension; completed is still false, so the sleep yields
    // false at once.
    bool await_ready() const noexcept { return token.isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle) {
        state->waiter = handle;
        auto shared = state;
        auto token_ = token;
        state->timer = clock.schedule(duration, [shared, token_] {
            if (shared->done) {
                return;
            }
            shared->done = true;
            shared->completed = true;
            token_.unregister(shared->registration);
            shared->waiter.resume();
        });
        Clock* clockPtr = &clock;
        state->registration = token.onCancel([shared, clockPtr] {
            // Resume from the event loop, never inside the canceller's own call stack.
            postToMainThread([shared, clockPtr] {
                if (shared->done) {
                    return;
                }
                shared->done = true;
                clockPtr->cancel(shared->timer);
                shared->waiter.resume();
            });
        });
    }

    bool await_resume() const noexcept { return state->completed; }
};

} // namespace

QCoro::Task<bool> sleep(Clock& clock, Seconds duration, CancellationToken token) {
    // A named awaiter: g++ 12 can destroy a temporary inside a co_await expression twice.
    SleepAwaiter awaiter{clock, duration, std::move(token)};
    co_return co_await awaiter;
}

} // namespace wyndlark::runtime
