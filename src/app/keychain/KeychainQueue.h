#pragma once

#include "runtime/Completion.h"
#include "runtime/MainThread.h"

#include <QCoroTask>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>

namespace wyndlark {

// The one thread on which all keychain work runs, one body after the other, so that no two
// keychain operations overlap, nor their changes of the process-wide prompt switch.
class KeychainQueue {
public:
    // The application's one queue, made on first use.
    [[nodiscard]] static KeychainQueue& shared();

    KeychainQueue();
    ~KeychainQueue();
    KeychainQueue(const KeychainQueue&) = delete;
    KeychainQueue& operator=(const KeychainQueue&) = delete;

    // Runs `body` (returning a value) on the queue; the awaiting task resumes on the main thread
    // with its result. The body must not touch main-thread objects.
    template <typename F>
    [[nodiscard]] auto run(F body) -> QCoro::Task<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        static_assert(!std::is_void_v<R>, "a keychain body gives a result");
        runtime::Completion<R> done;
        post([body = std::move(body), done]() mutable {
            runtime::postToMainThread(
                [done, result = body()]() mutable { done.set(std::move(result)); });
        });
        auto waiting = done.wait();
        co_return co_await waiting;
    }

private:
    void post(std::move_only_function<void()> job);
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::move_only_function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace wyndlark
