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
    return schedule(delay, Seconds(0), std::move(fn));
}

TimerId LiveClock::schedule(Seconds delay, Seconds tolerance, std::function<void()> fn) {
    assertMainThread();
    ensureTimer();
    const TimerId id = m_nextId++;
    const MonoTime due = monotonicNow() + std::max(delay, Seconds(0));
    const MonoTime latest = due + std::max(tolerance, Seconds(0));
    m_queue.add(id, due, latest, std::move(fn));
    armFor(latest);
    return id;
}

void LiveClock::cancel(TimerId id) {
    assertMainThread();
    m_queue.cancel(id);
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
    m_armedFor = m_queue.wakeAt();
    if (m_armedFor) {
        due.it_value = toTimespec(*m_armedFor);
    }
    ::timerfd_settime(m_timer.get(), TFD_TIMER_ABSTIME, &due, nullptr);
}

void LiveClock::armFor(MonoTime latest) {
    if (!m_armedFor || latest < *m_armedFor) {
        rearm();
    }
}

void LiveClock::runDue() {
    std::uint64_t expirations = 0;
    // Only clears the descriptor's readiness; what is due is decided on the clock below.
    (void)::read(m_timer.get(), &expirations, sizeof expirations);
    // One entry at a time: work may schedule or cancel other work while it runs.
    while (auto fn = m_queue.takeDue(monotonicNow())) {
        (*fn)();
    }
    rearm();
}

} // namespace wyndlark::runtime
