#include "app/session/restore/EndRetry.h"

#include "runtime/Log.h"

namespace wyndlark {

EndRetry::EndRetry(QObject& guard, runtime::Clock& clock, const PublishedState& published,
                   Lifecycle& lifecycle, runtime::Seconds delay, CommandSettler::EndEntry end)
    : m_guard(&guard)
    , m_published(published)
    , m_lifecycle(lifecycle)
    , m_delay(delay)
    , m_end(std::move(end))
    , m_timer(guard, clock) {}

void EndRetry::schedule(EndReason reason) {
    m_lifecycle.pendingEnd = reason;
    m_lifecycle.quitRequested = false;
    // Every end asked for drops this retry, so while it waits the session it was scheduled for
    // can only still run, or have been followed by one started since.
    const std::optional<Session>& session = m_published.session();
    const std::optional<runtime::WallTime> scheduledFor =
        session ? std::optional(session->startedAt) : std::nullopt;
    m_timer.schedule(m_delay,
                     [this, guard = m_guard,
                      scheduledFor](runtime::CancellationToken token) -> QCoro::Task<void> {
                         if (!guard || token.isCancelled()) {
                             co_return;
                         }
                         m_timer.release();
                         auto retrying = retry(scheduledFor);
                         co_await retrying;
                     });
}

QCoro::Task<void> EndRetry::retry(std::optional<runtime::WallTime> scheduledFor) {
    if (!m_lifecycle.pendingEnd || !m_end) {
        co_return;
    }
    const EndReason pending = *m_lifecycle.pendingEnd;
    const std::optional<Session>& session = m_published.session();
    if (session && session->startedAt != scheduledFor) {
        Log::info(QStringLiteral("pending end (") + rawValue(pending) +
                  QStringLiteral(") dropped: a session started after it was scheduled, and that "
                                 "session's own end restores what is left"));
        m_lifecycle.pendingEnd.reset();
        co_return;
    }
    Log::info(QStringLiteral("retrying pending end (") + rawValue(pending) + QLatin1Char(')'));
    // A quit retried later is the user's end: the quit that asked for it has been answered.
    auto ending = m_end(pending == EndReason::quit ? EndReason::user : pending);
    co_await ending;
}

} // namespace wyndlark
