/*
 * Keeps each timer in three maps: by due time for running, by latest moment for choosing when to
 * wake, and by id so cancel can find both keys. takeDue removes the earliest timer whose due time
 * has passed and returns its callback.
 */
#include "runtime/TimerQueue.h"

#include <algorithm>

namespace wyndlark::runtime {

void TimerQueue::add(TimerId id, MonoTime due, MonoTime latest, std::function<void()> fn) {
    // A latest before due is raised to due.
    const MonoTime last = std::max(due, latest);
    m_byDue.emplace(Key{due, id}, std::move(fn));
    m_byLatest.emplace(last, id);
    m_moments.emplace(id, Moments{due, last});
}

// An unknown or already removed id is ignored.
void TimerQueue::cancel(TimerId id) {
    const auto found = m_moments.find(id);
    if (found == m_moments.end()) {
        return;
    }
    m_byDue.erase(Key{found->second.due, id});
    m_byLatest.erase(Key{found->second.latest, id});
    m_moments.erase(found);
}

std::optional<MonoTime> TimerQueue::wakeAt() const {
    if (m_byLatest.empty()) {
        return std::nullopt;
    }
    return m_byLatest.begin()->first;
}

std::optional<std::function<void()>> TimerQueue::takeDue(MonoTime now) {
    if (m_byDue.empty() || m_byDue.begin()->first.first > now) {
        return std::nullopt;
    }
    const auto first = m_byDue.begin();
    const TimerId id = first->first.second;
    std::function<void()> fn = std::move(first->second);
    cancel(id);
    return fn;
}

} // namespace wyndlark::runtime
