#pragma once

#include "runtime/Clock.h"
#include "runtime/TimerQueue.h"
#include "runtime/posix/UniqueFd.h"

#include <QSocketNotifier>
#include <memory>
#include <optional>

namespace wyndlark::runtime {

// The real clock's timers, on one timer descriptor of the boot-time clock (CLOCK_BOOTTIME) that
// the main thread's event loop watches. Boot time keeps counting while the machine sleeps, so work
// that falls due during a sleep runs as soon as the machine wakes, and a wait is never longer than
// asked because the machine slept in between (a Qt timer, on the monotonic clock, would be late by
// the whole sleep). Due work runs in the order of its due time, then of scheduling; work that may
// run late runs with the first wake-up in its window. Main thread.
class LiveClock final : public Clock {
public:
    LiveClock() = default;
    ~LiveClock() override;
    LiveClock(const LiveClock&) = delete;
    LiveClock& operator=(const LiveClock&) = delete;

    [[nodiscard]] WallTime now() const override;
    [[nodiscard]] MonoTime monotonicNow() const override;
    TimerId schedule(Seconds delay, std::function<void()> fn) override;
    TimerId schedule(Seconds delay, Seconds tolerance, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    // The descriptor and its notifier, made on first use, once the event loop exists.
    void ensureTimer();
    // Arms the descriptor for the latest moment the earliest pending work may run, or disarms it
    // when there is none.
    void rearm();
    // Arms it for `latest` unless it is armed for that moment or an earlier one already.
    void armFor(MonoTime latest);
    void runDue();

    wyndlark::UniqueFd m_timer;
    std::unique_ptr<QSocketNotifier> m_notifier;
    TimerQueue m_queue;
    TimerId m_nextId = 1;
    // When the descriptor is set to fire, if it is. Cancelling leaves it set: waking early for
    // work that is gone costs one wake-up, where setting it again would cost a system call on
    // every cancel, and most work (a time-out) is cancelled.
    std::optional<MonoTime> m_armedFor;
};

} // namespace wyndlark::runtime
