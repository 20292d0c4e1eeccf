/*
 * Quits a fixed set of applications and waits for them to end, resolving one Completion.
 * terminateAndWait records the pids still running, starts an exit watch and a clock timer, then
 * asks each to terminate; each terminated signal drains the pending set and finish(true) runs when
 * it empties, while the timer calls finish(false).
 */
#include "app/apps/ApplicationTerminationWaiter.h"

#include "platform/ApplicationExitWatch.h"
#include "platform/Workspace.h"

#include <QPointer>

namespace wyndlark {

ApplicationTerminationWaiter::ApplicationTerminationWaiter(
    runtime::Clock& clock, std::vector<platform::RunningApplication> applications)
    : m_clock(clock)
    , m_applications(std::move(applications)) {}

// Cancels a timer still scheduled when the waiter goes away mid-wait.
ApplicationTerminationWaiter::~ApplicationTerminationWaiter() {
    if (m_timer) {
        m_clock.cancel(*m_timer);
    }
}

QCoro::Task<bool> ApplicationTerminationWaiter::terminateAndWait(runtime::Seconds timeout) {
    for (const auto& application : m_applications) {
        if (application.isStillRunning()) {
            m_pending.insert(application.pid);
        }
    }
    // With nothing pending, neither watch nor timer is created.
    if (m_pending.isEmpty()) {
        co_return true;
    }
    const runtime::Completion<bool> continuation;
    m_continuation = continuation;

    // The observer and the timer are in place before anything is asked to quit.
    const QPointer<ApplicationTerminationWaiter> self(this);
    m_observer = std::make_unique<platform::ApplicationExitWatch>();
    connect(m_observer.get(), &platform::ApplicationExitWatch::terminated, this,
            [this](const platform::RunningApplication& ended) {
                m_pending.remove(ended.pid);
                if (m_pending.isEmpty()) {
                    finish(true);
                }
            });
    for (const auto& application : m_applications) {
        if (m_pending.contains(application.pid)) {
            m_observer->watch(application);
        }
    }
    // The QPointer drops a callback firing after the waiter is gone; m_timer is cleared first so
    // finish does not cancel the timer that is firing.
    m_timer = m_clock.schedule(timeout, [self] {
        if (self) {
            self->m_timer.reset();
            self->finish(false);
        }
    });
    for (const auto& application : m_applications) {
        if (application.isStillRunning()) {
            (void)platform::Workspace::terminate(application);
        }
    }
    auto waiting = continuation.wait();
    co_return co_await waiting;
}

void ApplicationTerminationWaiter::finish(bool allTerminated) {
    if (!m_continuation) {
        return;
    }
    // Copied out and cleared before anything else, so a later call from the timer or a late signal
    // returns at the check above.
    const runtime::Completion<bool> continuation = *m_continuation;
    m_continuation.reset();
    if (m_timer) {
        m_clock.cancel(*m_timer);
        m_timer.reset();
    }
    if (m_observer) {
        // This may run inside the observer's own signal: it goes later.
        m_observer->disconnect(this);
        m_observer.release()->deleteLater();
    }
    continuation.set(allTerminated);
}

} // namespace wyndlark
