#include "app/session/lifecycle/SessionTimers.h"

#include "app/session/SessionMath.h"
#include "runtime/Log.h"
#include "runtime/Sleep.h"
#include "runtime/Spawn.h"

#include <cmath>

namespace wyndlark {

namespace {

const QString kHelperLost = QStringLiteral(
    "The helper was turned off during a session. This Mac will not sleep until you turn it on "
    "again in System Settings, under Login Items.");

constexpr runtime::Seconds kTick{1.0};

} // namespace

SessionTimers::SessionTimers(QObject& guard, runtime::Clock& clock, PublishedState& published,
                             const Lifecycle& lifecycle, const SessionOptions& options,
                             Notifying& notifier, const SessionHooks& hooks,
                             CommandSettler::EndEntry end)
    : m_guard(&guard)
    , m_clock(clock)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_options(options)
    , m_notifier(notifier)
    , m_hooks(hooks)
    , m_end(std::move(end)) {}

SessionTimers::~SessionTimers() {
    // The timers hold only the guard, which is gone by now; the clock outlives them, so they are
    // dropped here rather than left to fire into nothing.
    if (m_countdown) {
        m_clock.cancel(*m_countdown);
    }
    if (m_deadline) {
        m_clock.cancel(*m_deadline);
    }
    cancelWatch();
}

void SessionTimers::arm(runtime::WallTime endsAt) {
    m_published.setScheduledDeadline(endsAt);
    scheduleDeadlineTimer(endsAt);
    refreshCountdown();
    if (!countdownPaused) {
        armCountdownTimer();
    }
    startHelperWatch();
}

void SessionTimers::refreshCountdown() {
    const std::optional<Session>& session = m_published.session();
    if (!session) {
        m_published.setRemainingText(QString());
        m_published.setCountdownText(QString());
        return;
    }
    const double remaining = std::max((session->endsAt - m_clock.now()).count(), 0.0);
    const double span = (session->endsAt - session->startedAt).count();
    // The layout follows the whole session, not the time left: a two-day session keeps its days.
    const CountdownShape shape = span >= 86400  ? CountdownShape::days
                                 : span >= 3600 ? CountdownShape::hours
                                                : CountdownShape::minutes;
    m_published.setRemainingText(SessionMath::formatRemaining(remaining));
    m_published.setCountdownText(SessionMath::formatCountdown(remaining, shape));
}

void SessionTimers::armCountdownTimer() {
    if (m_countdown) {
        m_clock.cancel(*std::exchange(m_countdown, std::nullopt));
    }
    if (!m_published.session()) {
        return;
    }
    // Every tick falls on a whole second, so the texts change together with the seconds.
    const runtime::WallTime now = m_clock.now();
    tick(runtime::wallTime(std::floor(runtime::secondsSince1970(now)) + kTick.count()));
}

void SessionTimers::tick(runtime::WallTime due) {
    m_countdown = m_clock.schedule(due - m_clock.now(), [this, guard = m_guard, due] {
        if (!guard) {
            return;
        }
        refreshCountdown();
        // A late tick skips the seconds it missed instead of catching up on them.
        runtime::WallTime next = due + kTick;
        const runtime::WallTime now = m_clock.now();
        while (next <= now) {
            next += kTick;
        }
        tick(next);
    });
}

void SessionTimers::scheduleDeadlineTimer(runtime::WallTime fire) {
    if (m_deadline) {
        m_clock.cancel(*std::exchange(m_deadline, std::nullopt));
    }
    m_deadline = m_clock.schedule(fire - m_clock.now(), [this, guard = m_guard] {
        if (!guard) {
            return;
        }
        m_deadline.reset();
        auto started = runtime::spawn([this, guard]() -> QCoro::Task<void> {
            if (!guard) {
                co_return;
            }
            auto firing = deadlineFired();
            co_await firing;
        });
    });
}

QCoro::Task<void> SessionTimers::deadlineFired() {
    const std::optional<Session>& session = m_published.session();
    if (!session) {
        co_return;
    }
    const runtime::Seconds remaining = session->endsAt - m_clock.now();
    if (remaining <= runtime::Seconds(0)) {
        // The session is still published because the end that ends it waits in the queue; a
        // second end behind it would find no session and tell the user again.
        if (m_lifecycle.endWaiting()) {
            Log::info(QStringLiteral("deadline reached while an end asked for earlier waits for "
                                     "its turn; the session is left to that end"));
            co_return;
        }
        if (m_end) {
            auto ending = m_end(EndReason::timer);
            co_await ending;
        }
        co_return;
    }
    // Fired before the end as this clock sees it: never end early, look again a little later.
    // The deadline the session was armed for stays as it was.
    scheduleDeadlineTimer(m_clock.now() + std::max(remaining, kSmallestRearm));
}

void SessionTimers::startHelperWatch() {
    cancelWatch();
    if (!m_options.helperCoverage) {
        return;
    }
    const runtime::CancellationToken token;
    m_watch = token;
    auto started = runtime::spawn([this, guard = m_guard, token]() -> QCoro::Task<void> {
        while (guard && !token.isCancelled()) {
            auto checking = checkHelperCoverage();
            co_await checking;
            if (!guard || token.isCancelled()) {
                co_return;
            }
            auto pausing = runtime::sleep(m_clock, m_options.helperCheckInterval, token);
            if (!co_await pausing) {
                co_return;
            }
        }
    });
}

QCoro::Task<void> SessionTimers::checkHelperCoverage() {
    const QPointer<QObject> guard = m_guard;
    if (!m_options.helperCoverage || !m_published.session()) {
        co_return;
    }
    const HelperCoverageSource& coverage = *m_options.helperCoverage;
    const LoginItemStatus status = coverage.status();
    bool covered = status == LoginItemStatus(LoginItemStatus::Enabled{});
    if (!covered) {
        auto probing = coverage.sudoersRule();
        covered = co_await probing;
    }
    // The session may have ended during the probe: warn about none that is gone.
    if (!guard || !m_published.session()) {
        co_return;
    }
    if (covered) {
        if (m_published.helperLostWarning()) {
            m_published.setHelperLostWarning(std::nullopt);
            Log::info(QStringLiteral("helper is covering the session again"));
        }
        co_return;
    }
    if (m_published.helperLostWarning()) {
        co_return;
    }
    m_published.setHelperLostWarning(kHelperLost);
    Log::error(QStringLiteral("helper is ") + status.description() +
               QStringLiteral(" during a session and there is no sudoers rule: the Mac will not "
                              "sleep until it is enabled again"));
    m_notifier.post(QStringLiteral("Helper turned off"), kHelperLost);
    m_hooks.callRaiseAlert(PhoneAlertKind::helperLost);
}

void SessionTimers::pauseCountdown() {
    countdownPaused = true;
    if (m_countdown) {
        m_clock.cancel(*std::exchange(m_countdown, std::nullopt));
    }
}

void SessionTimers::resumeCountdown() {
    if (!m_published.session()) {
        return;
    }
    countdownPaused = false;
    refreshCountdown();
    armCountdownTimer();
}

void SessionTimers::stopTimers() {
    cancelWatch();
    m_published.setHelperLostWarning(std::nullopt);
    if (m_deadline) {
        m_clock.cancel(*std::exchange(m_deadline, std::nullopt));
    }
    if (m_countdown) {
        m_clock.cancel(*std::exchange(m_countdown, std::nullopt));
    }
}

void SessionTimers::cancelWatch() {
    if (m_watch) {
        std::exchange(m_watch, std::nullopt)->cancel();
    }
}

} // namespace wyndlark
