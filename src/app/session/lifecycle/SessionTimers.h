#pragma once

#include "app/session/Notifying.h"
#include "app/session/SessionOptions.h"
#include "app/session/lifecycle/SessionHooks.h"
#include "app/session/model/Lifecycle.h"
#include "app/session/model/PublishedState.h"
#include "app/session/transactions/CommandSettler.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

namespace wyndlark {

// The three clocks of a running session: the countdown that refreshes the remaining-time texts on
// every whole second, the deadline that ends the session with `timer` (unless an end asked for
// earlier still waits for its turn, which ends it already), and the watch that warns
// once when no privileged path to pmset covers the session any more. Every wait goes through the
// injected clock. Main thread.
class SessionTimers {
public:
    static constexpr runtime::Seconds kSmallestRearm{0.05};

    SessionTimers(QObject& guard, runtime::Clock& clock, PublishedState& published,
                  const Lifecycle& lifecycle, const SessionOptions& options, Notifying& notifier,
                  const SessionHooks& hooks, CommandSettler::EndEntry end);
    ~SessionTimers();
    SessionTimers(const SessionTimers&) = delete;
    SessionTimers& operator=(const SessionTimers&) = delete;

    // The countdown stands still because the lid is closed.
    bool countdownPaused = false;

    // Start, extend and the resume at launch: the deadline at `endsAt`, fresh texts, the
    // countdown unless paused, and the watch.
    void arm(runtime::WallTime endsAt);
    // Recomputes the texts from the session and the clock; empty without a session.
    void refreshCountdown();
    // Replaces the countdown: ticks on every whole second while a session runs.
    void armCountdownTimer();
    // Replaces the deadline with one at `fire`.
    void scheduleDeadlineTimer(runtime::WallTime fire);
    // Replaces the helper watch, whose first check runs at once.
    void startHelperWatch();
    // The lid closed: the countdown stops and its texts keep their last value.
    void pauseCountdown();
    // The lid opened during a session: fresh texts and the countdown ticking again.
    void resumeCountdown();
    // The end: the watch, its warning, the deadline and the countdown go.
    void stopTimers();
    // One coverage check of the helper watch.
    [[nodiscard]] QCoro::Task<void> checkHelperCoverage();

    [[nodiscard]] bool countdownRunning() const { return m_countdown.has_value(); }
    [[nodiscard]] bool deadlineArmed() const { return m_deadline.has_value(); }
    [[nodiscard]] bool watching() const { return m_watch.has_value(); }

private:
    void tick(runtime::WallTime due);
    [[nodiscard]] QCoro::Task<void> deadlineFired();
    void cancelWatch();

    QPointer<QObject> m_guard;
    runtime::Clock& m_clock;
    PublishedState& m_published;
    const Lifecycle& m_lifecycle;
    const SessionOptions& m_options;
    Notifying& m_notifier;
    const SessionHooks& m_hooks;
    CommandSettler::EndEntry m_end;
    std::optional<runtime::TimerId> m_countdown;
    std::optional<runtime::TimerId> m_deadline;
    std::optional<runtime::CancellationToken> m_watch;
};

} // namespace wyndlark
