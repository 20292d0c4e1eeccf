#include "runtime/LiveClock.h"

#include "runtime/MainThread.h"

#include <algorithm>
#include <cmath>

namespace wyndlark::runtime {

namespace {
constexpr double kLongestStep = 86400.0;
}

Clock& Clock::live() {
    static LiveClock clock;
    return clock;
}

LiveClock::~LiveClock() {
    for (auto& [id, pending] : m_pending) {
        delete pending.timer.data();
    }
}

WallTime LiveClock::now() const {
    return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now());
}

MonoTime LiveClock::monotonicNow() const {
    return std::chrono::time_point_cast<Seconds>(BootClock::now());
}

TimerId LiveClock::schedule(Seconds delay, std::function<void()> fn) {
    assertMainThread();
    const TimerId id = m_nextId++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id] { fire(id); });
    m_pending.emplace(id,
                      Pending{timer, monotonicNow() + std::max(delay, Seconds(0)), std::move(fn)});
    arm(id);
    return id;
}

void LiveClock::arm(TimerId id) {
    auto& pending = m_pending.at(id);
    const double remaining = std::clamp((pending.due - monotonicNow()).count(), 0.0, kLongestStep);
    pending.timer->start(static_cast<int>(std::ceil(remaining * 1000.0)));
}

void LiveClock::fire(TimerId id) {
    auto found = m_pending.find(id);
    if (found == m_pending.end()) {
        return;
    }
    if (found->second.due > monotonicNow() + Seconds(0.0005)) {
        arm(id);
        return;
    }
    auto fn = std::move(found->second.fn);
    found->second.timer->deleteLater();
    m_pending.erase(found);
    fn();
}

void LiveClock::cancel(TimerId id) {
    assertMainThread();
    auto found = m_pending.find(id);
    if (found == m_pending.end()) {
        return;
    }
    if (found->second.timer) {
        found->second.timer->stop();
        found->second.timer->deleteLater();
    }
    m_pending.erase(found);
}

} // namespace wyndlark::runtime
