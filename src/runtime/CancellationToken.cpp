/*
 * Holds the state that every copy of a token shares: a sticky atomic flag, and a map of callbacks
 * guarded by a mutex and keyed by increasing registration ids. Cancelling takes the whole map and
 * runs each callback once, outside the lock.
 */
#include "runtime/CancellationToken.h"

#include <atomic>
#include <map>
#include <mutex>

namespace wyndlark::runtime {

struct CancellationToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::map<Registration, std::function<void()>> callbacks;
    // Starts at 1, so a returned 0 can only mean the callback already ran.
    Registration next = 1;
};

CancellationToken::CancellationToken()
    : m_state(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::map<Registration, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        // The exchange lets only the first cancel take the callbacks; later calls return at once.
        if (m_state->cancelled.exchange(true)) {
            return;
        }
        callbacks.swap(m_state->callbacks);
    }
    // Callbacks run after the lock is released, in registration order, so one may call onCancel or
    // unregister without deadlocking.
    for (auto& [id, fn] : callbacks) {
        fn();
    }
}

bool CancellationToken::isCancelled() const {
    return m_state->cancelled.load();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> fn) const {
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled.load()) {
            const Registration id = m_state->next++;
            m_state->callbacks.emplace(id, std::move(fn));
            return id;
        }
    }
    // Already cancelled, so the callback runs now, outside the lock.
    fn();
    return 0;
}

void CancellationToken::unregister(Registration registration) const {
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(registration);
}

} // namespace wyndlark::runtime
