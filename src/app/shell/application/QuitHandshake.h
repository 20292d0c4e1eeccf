#pragma once

#include "app/session/model/EndOutcome.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace wyndlark {

// How the application answers a request to terminate, whoever asks (a signal, the updater, the
// Quit item): now, never, or later, once `reply` has been called.
enum class TerminateReply { terminateNow, terminateCancel, terminateLater };

// The quit handshake: every request ends the session first, and the application terminates only
// when nothing is left to undo or the armed backstop agent will finish it. A request made while an
// earlier one is still ending the session is cancelled: the earlier one decides. Main thread.
class QuitHandshake {
public:
    // Ends the session for quitting.
    using End = std::function<QCoro::Task<EndOutcome>()>;
    // The answer to a request answered `terminateLater`: true terminates.
    using Reply = std::function<void(bool)>;

    QuitHandshake(End end, Reply reply);

    [[nodiscard]] TerminateReply shouldTerminate();
    // A quit is being processed.
    [[nodiscard]] bool terminating() const { return m_terminating; }
    // Whether an end with this outcome lets the application terminate.
    [[nodiscard]] static bool terminates(const EndOutcome& outcome);

private:
    [[nodiscard]] QCoro::Task<void> endThenReply();

    // Ends with this object: a quit task resumed after it does nothing.
    QObject m_lifetime;
    End m_end;
    Reply m_reply;
    bool m_terminating = false;
};

} // namespace wyndlark
