#pragma once

#include "runtime/Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <unordered_map>

namespace wyndlark::runtime {

// Qt timers on the main thread. A timer only wakes the clock: whether its work is due is decided
// on boot time, so work that fell due while the machine slept runs at the first wake-up after
// (a Qt timer itself does not count the sleep). Long delays are split into steps of at most a day,
// because a QTimer interval is a 32-bit count of milliseconds (about 24.8 days) and a lease may
// last a month.
class LiveClock final : public Clock {
public:
    LiveClock() = default;
    ~LiveClock() override;
    LiveClock(const LiveClock&) = delete;
    LiveClock& operator=(const LiveClock&) = delete;

    [[nodiscard]] WallTime now() const override;
    [[nodiscard]] MonoTime monotonicNow() const override;
    TimerId schedule(Seconds delay, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    struct Pending {
        QPointer<QTimer> timer;
        MonoTime due;
        std::function<void()> fn;
    };
    void arm(TimerId id);
    void fire(TimerId id);

    std::unordered_map<TimerId, Pending> m_pending;
    TimerId m_nextId = 1;
};

} // namespace wyndlark::runtime
