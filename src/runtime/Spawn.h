#pragma once

#include "runtime/Completion.h"
#include "runtime/MainThread.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>
#include <thread>
#include <type_traits>
#include <utility>

namespace wyndlark::runtime {

namespace detail {

template <typename Task>
struct TaskResult;
template <typename R>
struct TaskResult<QCoro::Task<R>> {
    using type = R;
};

// The callable is a parameter, so it lives in the coroutine frame for as long as the coroutine
// it started runs: a capturing coroutine lambda stays valid.
template <typename F, typename R>
QCoro::Task<void> runOwned(F fn, Completion<R> done) {
    // Named, not a temporary in the co_await: g++ 12 can destroy those twice.
    auto task = fn();
    if constexpr (std::is_void_v<R>) {
        co_await task;
        done.set();
    } else {
        R result = co_await task;
        done.set(std::move(result));
    }
}

} // namespace detail

// Starts `fn` (a callable returning QCoro::Task<R>) on the main thread's event loop once the
// caller has returned to it, never inline: QCoro tasks start eagerly, and "start a task" in the
// design means "run later". The returned completion yields the task's result.
template <typename F>
auto spawn(F fn) {
    using R = typename detail::TaskResult<std::invoke_result_t<F>>::type;
    Completion<R> done;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [fn = std::move(fn), done]() mutable { detail::runOwned(std::move(fn), done); },
        Qt::QueuedConnection);
    return done;
}

// Runs blocking work (a child's wait, a socket poll) on a thread of its own and resumes the
// awaiting coroutine on the main thread with its result. The work must not touch main-thread
// objects.
template <typename F>
auto offMainThread(F fn) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    Completion<std::conditional_t<std::is_void_v<R>, void, R>> done;
    WorkerCount::started();
    std::thread([fn = std::move(fn), done]() mutable {
        if constexpr (std::is_void_v<R>) {
            fn();
            postToMainThread([done] { done.set(); });
        } else {
            postToMainThread([done, result = fn()]() mutable { done.set(std::move(result)); });
        }
        WorkerCount::finished();
    }).detach();
    auto waiting = done.wait();
    co_return co_await waiting;
}

} // namespace wyndlark::runtime
