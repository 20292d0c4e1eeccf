#pragma once

#include "runtime/Clock.h"
#include "runtime/OneOf.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <expected>
#include <optional>
#include <sys/types.h>

namespace wyndlark {

// The cases of HelperChannelError.
struct HelperChannelErrorCases {
    // Nothing listens, or the socket refused the connection.
    struct CouldNotConnect {
        QString detail;
        [[nodiscard]] QString description() const;
        bool operator==(const CouldNotConnect&) const = default;
    };
    // The listening process is not the code the caller requires.
    struct RequirementNotSatisfied {
        QString detail;
        [[nodiscard]] QString description() const;
        bool operator==(const RequirementNotSatisfied&) const = default;
    };
    // The daemon closed the connection before it was ready: it refused the caller.
    struct Refused {
        [[nodiscard]] QString description() const;
        bool operator==(const Refused&) const = default;
    };
    // The daemon closed the connection after it was ready.
    struct ClosedWithoutAnswer {
        [[nodiscard]] QString description() const;
        bool operator==(const ClosedWithoutAnswer&) const = default;
    };
    // The answer is not one line of the protocol.
    struct MalformedAnswer {
        [[nodiscard]] QString description() const;
        bool operator==(const MalformedAnswer&) const = default;
    };
    // No answer within the time-out.
    struct TimedOut {
        runtime::Seconds timeout{0};
        [[nodiscard]] QString description() const;
        bool operator==(const TimedOut&) const = default;
    };
};

// Why an exchange with the daemon got no answer.
class HelperChannelError
    : public runtime::OneOf<
          HelperChannelErrorCases::CouldNotConnect,
          HelperChannelErrorCases::RequirementNotSatisfied, HelperChannelErrorCases::Refused,
          HelperChannelErrorCases::ClosedWithoutAnswer, HelperChannelErrorCases::MalformedAnswer,
          HelperChannelErrorCases::TimedOut> {
public:
    using CouldNotConnect = HelperChannelErrorCases::CouldNotConnect;
    using RequirementNotSatisfied = HelperChannelErrorCases::RequirementNotSatisfied;
    using Refused = HelperChannelErrorCases::Refused;
    using ClosedWithoutAnswer = HelperChannelErrorCases::ClosedWithoutAnswer;
    using MalformedAnswer = HelperChannelErrorCases::MalformedAnswer;
    using TimedOut = HelperChannelErrorCases::TimedOut;

    using OneOf::OneOf;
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
    [[nodiscard]] static QCoro::Task<Outcome>
    exchange(QString socketPath, QByteArray request, runtime::Seconds timeout, QString requirement);

    // The process listening on `socketPath`, as the kernel recorded it when it began to listen;
    // absent when none does or it takes no connection now. Connects and hangs up at once, sending
    // nothing, which the daemon drops as it drops any caller gone before its check.
    [[nodiscard]] static std::optional<pid_t> listenerPid(const QString& socketPath);
};

} // namespace wyndlark
