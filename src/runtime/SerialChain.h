#pragma once

#include "runtime/Completion.h"
#include "runtime/MainThread.h"

#include <QCoroTask>
#include <type_traits>

namespace wyndlark::runtime {

// A first-in-first-out gate for asynchronous work. `run` takes its place in the queue at the
// moment it is called; its link starts only when every earlier link has finished, however that
// link ended (refused, cancelled or done), and the next link starts when this one finishes.
// Main thread only.
class SerialChain {
public:
    SerialChain() { m_tail.set(); }

    // `link` is a callable returning a QCoro::Task<R>; the returned task yields its result.
    template <typename F>
    auto run(F link) -> std::invoke_result_t<F> {
        assertMainThread();
        Completion<void> previous = m_tail;
        Completion<void> mine;
        m_tail = mine;
        return runAfter(std::move(previous), std::move(mine), std::move(link));
    }

    // True when no link is queued or running.
    [[nodiscard]] bool isIdle() const { return m_tail.isSet(); }

private:
    struct Release {
        Completion<void> done;
        ~Release() { done.set(); }
    };

    template <typename F>
    static auto runAfter(Completion<void> previous, Completion<void> mine, F link)
        -> std::invoke_result_t<F> {
        // Named, not temporaries in the co_await: g++ 12 can destroy those twice.
        auto waiting = previous.wait();
        co_await waiting;
        Release release{std::move(mine)};
        auto task = link();
        co_return co_await task;
    }

    Completion<void> m_tail;
};

} // namespace wyndlark::runtime
