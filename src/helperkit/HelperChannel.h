#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <expected>

namespace wyndlark {

// Why an exchange with the daemon got no answer.
struct HelperChannelError {
    enum class Kind {
        couldNotConnect,         // nothing listens, or the socket refused the connection
        requirementNotSatisfied, // the listening process is not the code the caller requires
        refused,                 // the daemon closed the connection before it was ready: it
                                 // refused the caller
        closedWithoutAnswer,     // the daemon closed the connection after it was ready
        malformedAnswer,         // the answer is not one line of the protocol
        timedOut,                // no answer within the time-out
    };
    Kind kind;
    QString detail;

    [[nodiscard]] QString description() const;
};

// The calling side of the daemon's socket (see HelperWire): one request, one answer, on a fresh
// connection each time. Main thread.
struct HelperChannel {
    // The answer line, or why there is none. Wrapped in a struct of ours because a QCoro task of a
    // bare std::expected does not compile in debug builds (QCoro's assertion compares the
    // coroutine handle, and argument-dependent lookup then drags in std::expected's comparison).
    struct Outcome {
        std::expected<QByteArray, HelperChannelError> answer;
    };

    // Connects to `socketPath` (of any length); when `requirement` is not empty, checks that the
    // process listening there runs code satisfying it; waits for the daemon's ready line (it has
    // checked this caller); only then sends `request` (one encoded line), and gives back the
    // answer line without its line end.
    [[nodiscard]] static QCoro::Task<Outcome> exchange(QString socketPath, QByteArray request,
                                                       double timeout, QString requirement);
};

} // namespace wyndlark
