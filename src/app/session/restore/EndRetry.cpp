#include "app/session/restore/EndRetry.h"

#include "runtime/Log.h"

namespace wyndlark {

EndRetry::EndRetry(QObject& guard, runtime::Clock& clock, Lifecycle& lifecycle,
                   runtime::Seconds delay, CommandSettler::EndEntry end)
    : m_guard(&guard)
    , m_lifecycle(lifecycle)
    , m_delay(delay)
    , m_end(std::move(end))
    , m_timer(guard, clock) {}

void EndRetry::schedule(EndReason reason) {
    m_lifecycle.pendingEnd = reason;
    m_lifecycle.quitRequested = false;
    m_timer.schedule(
        m_delay, [this, guard = m_guard](runtime::CancellationToken token) -> QCoro::Task<void> {
            if (!guard || token.isCancelled()) {
                co_return;
            }
            m_timer.release();
            if (!m_lifecycle.pendingEnd || !m_end) {
                co_return;
            }
            const EndReason pending = *m_lifecycle.pendingEnd;
            Log::info(QStringLiteral("retrying pending end (") + rawValue(pending) +
                      QLatin1Char(')'));
            // A quit retried later is the user's end: the quit that asked for it has been answered.
            auto ending = m_end(pending == EndReason::quit ? EndReason::user : pending);
            co_await ending;
        });
}

} // namespace wyndlark
