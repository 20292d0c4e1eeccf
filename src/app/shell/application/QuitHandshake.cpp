/*
 * Each quit request ends the session in a spawned task and is answered later through the reply
 * callback. `m_terminating` refuses requests that overlap a running end. It is cleared again when
 * the end leaves recovery pending, so a later request can retry. Guards on `m_lifetime` make any
 * task that resumes after the handshake is destroyed return without touching it.
 */
#include "app/shell/application/QuitHandshake.h"

#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark {

QuitHandshake::QuitHandshake(End end, Reply reply)
    : m_end(std::move(end))
    , m_reply(std::move(reply)) {}

TerminateReply QuitHandshake::shouldTerminate() {
    runtime::assertMainThread();
    if (m_terminating) {
        // An overlapping request is refused; the one already ending the session gives the answer.
        return TerminateReply::terminateCancel;
    }
    m_terminating = true;
    auto started =
        runtime::spawn([this, guard = QPointer<QObject>(&m_lifetime)]() -> QCoro::Task<void> {
            // The spawned task may run after this object is gone; then it does nothing.
            if (!guard) {
                co_return;
            }
            auto ending = endThenReply();
            co_await ending;
        });
    return TerminateReply::terminateLater;
}

bool QuitHandshake::terminates(const EndOutcome& outcome) {
    if (outcome.is<EndOutcome::Restored>()) {
        return true;
    }
    const auto* incomplete = outcome.as<EndOutcome::Incomplete>();
    // Only `Restored`, or `Incomplete` with the backstop agent armed, lets the process end; every
    // other outcome keeps it running.
    return incomplete && incomplete->agentArmed;
}

QCoro::Task<void> QuitHandshake::endThenReply() {
    const QPointer<QObject> guard(&m_lifetime);
    auto ending = m_end();
    const EndOutcome outcome = co_await ending;
    // The handshake may have been destroyed while `m_end` was awaited.
    if (!guard) {
        co_return;
    }
    if (terminates(outcome)) {
        m_reply(true);
        co_return;
    }
    Log::error(QStringLiteral("quit deferred: recovery still pending (") + outcome.description() +
               QStringLiteral("); staying to retry"));
    // Cleared before replying, so the next request starts a fresh end.
    m_terminating = false;
    m_reply(false);
}

} // namespace wyndlark
