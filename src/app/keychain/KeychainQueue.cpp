/*
 * Runs posted jobs in order on one worker thread that sleeps on a condition variable; on
 * destruction it drains every queued job before the thread ends and is joined.
 */
#include "app/keychain/KeychainQueue.h"

namespace wyndlark {

KeychainQueue& KeychainQueue::shared() {
    static KeychainQueue queue;
    return queue;
}

// The thread is the last member, so the mutex, condition and deque exist before work starts.
KeychainQueue::KeychainQueue()
    : m_thread([this] { work(); }) {}

KeychainQueue::~KeychainQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void KeychainQueue::post(std::move_only_function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void KeychainQueue::work() {
    while (true) {
        std::move_only_function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The job runs outside the lock, so posting from it or from other threads does not block
        // on it.
        job();
    }
}

} // namespace wyndlark
