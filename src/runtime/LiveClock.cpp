#include "runtime/LiveClock.h"

#include "runtime/MainThread.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace wyndlark::runtime {

namespace {

timespec toTimespec(MonoTime time) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    // Zero would disarm the descriptor; anything due at or before boot is due now.
    const std::int64_t at = std::max<std::int64_t>(nanoseconds, 1);
    return timespec{static_cast<time_t>(at / 1000000000), static_cast<long>(at % 1000000000)};
}

} // namespace

Clock& Clock::live() {
    static LiveClock clock;
    return clock;
}

LiveClock::~LiveClock() = default;

WallTime LiveClock::now() const {
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

MonoTime LiveClock::monotonicNow() const {
    return std::chrono::time_point_cast<Seconds>(BootClock::now());
}

TimerId LiveClock::schedule(Seconds delay, std::function<void()> fn) {
    assertMainThread();
    ensureTimer();
    const TimerId id = m_nextId++;
    const MonoTime due = monotonicNow() + std::max(delay, Seconds(0));
    m_queue.emplace(Key{due, id}, std::move(fn));
    m_dueOf.emplace(id, due);
    armFor(due);
    return id;
}

void LiveClock::cancel(TimerId id) {
    assertMainThread();
    const auto found = m_dueOf.find(id);
    if (found == m_dueOf.end()) {
        return;
    }
    m_queue.erase(Key{found->second, id});
    m_dueOf.erase(found);
}

void LiveClock::ensureTimer() {
    if (m_timer.isValid()) {
        return;
    }
    m_timer = wyndlark::UniqueFd(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!m_timer.isValid()) {
        // Without a descriptor nothing could ever wake the work up; there is no way on.
        std::abort();
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_timer.get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { runDue(); });
}

void LiveClock::rearm() {
    itimerspec due{};
    m_armedFor.reset();
    if (!m_queue.empty()) {
        m_armedFor = m_queue.begin()->first.first;
        due.it_value = toTimespec(*m_armedFor);
    }
    ::timerfd_settime(m_timer.get(), TFD_TIMER_ABSTIME, &due, nullptr);
}

void LiveClock::armFor(MonoTime due) {
    if (!m_armedFor || due < *m_armedFor) {
        rearm();
    }
}

void LiveClock::runDue() {
    std::uint64_t expirations = 0;
    // Only clears the descriptor's readiness; what is due is decided on the clock below.
    (void)::read(m_timer.get(), &expirations, sizeof expirations);
    // One entry at a time: work may schedule or cancel other work while it runs.
    while (!m_queue.empty() && m_queue.begin()->first.first <= monotonicNow()) {
        auto first = m_queue.begin();
        const TimerId id = first->first.second;
        std::function<void()> fn = std::move(first->second);
        m_queue.erase(first);
        m_dueOf.erase(id);
        fn();
    }
    rearm();
}

} // namespace wyndlark::runtime
