/*
 * Carries out one request and one answer over a local socket as a set of callbacks that meet in a
 * single Completion. connectNow connects and retries on EAGAIN, verifyListener checks the peer's
 * code off the main thread, takeLines reads the ready line and then the answer, and a close, a
 * socket error or the timer ends the exchange. The shared Progress records whether the listener is
 * verified, ready and sent to; the request goes out only once the first two hold. finish lets the
 * first result win, tears the socket down, and resumes the coroutine with that result.
 */
#include "helperkit/HelperChannel.h"

#include "runtime/posix/ErrnoText.h"

#include "helperkit/CodeRequirement.h"
#include "helperkit/HelperWire.h"
#include "platform/xpc/PeerCredentials.h"
#include "platform/xpc/UnixSocketPath.h"
#include "platform/xpc/XpcService.h"
#include "runtime/Completion.h"
#include "runtime/Spawn.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace wyndlark {

namespace {
// The pause between connection attempts refused with EAGAIN. Only the overall timeout bounds how
// many attempts are made.
constexpr std::chrono::milliseconds kConnectRetry{20};
} // namespace

QString HelperChannelErrorCases::CouldNotConnect::description() const {
    return QStringLiteral("could not connect: ") + detail;
}

QString HelperChannelErrorCases::RequirementNotSatisfied::description() const {
    return QStringLiteral("the helper does not satisfy its code requirement: ") + detail;
}

QString HelperChannelErrorCases::Refused::description() const {
    return QStringLiteral("the helper refused the connection");
}

QString HelperChannelErrorCases::ClosedWithoutAnswer::description() const {
    return QStringLiteral("the connection closed without an answer");
}

QString HelperChannelErrorCases::MalformedAnswer::description() const {
    return QStringLiteral("the answer could not be read");
}

// The count is truncated: 25.0 gives "no answer within 25 s" and 2.7 gives "2 s".
QString HelperChannelErrorCases::TimedOut::description() const {
    return QStringLiteral("no answer within ") +
           QString::number(static_cast<long long>(timeout.count())) + QStringLiteral(" s");
}

QCoro::Task<HelperChannel::Outcome> HelperChannel::exchange(QString socketPath, QByteArray request,
                                                            runtime::Seconds timeout,
                                                            QString requirement) {
    using Result = std::expected<QByteArray, HelperChannelError>;
    runtime::Completion<Result> done;
    auto* socket = new QLocalSocket;
    // The socket is freed only by finish's deleteLater. The guard lets the verification coroutine
    // see that the socket is gone.
    QPointer<QLocalSocket> guard(socket);
    // What has happened on the connection so far.
    struct Progress {
        bool verified = false;
        bool ready = false;
        bool sent = false;
    };
    auto progress = std::make_shared<Progress>();
    // With an empty requirement the listener counts as verified at once, so the request waits only
    // for the ready line.
    progress->verified = requirement.isEmpty();

    // The timeout, a close and an error can all reach finish; only the first call counts.
    // Disconnecting the socket's signals before abort keeps abort's own signals from re-entering
    // these handlers.
    const auto finish = [socket, done](Result result) {
        if (done.isSet()) {
            return;
        }
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
        done.set(std::move(result));
    };
    const auto fail = [finish](HelperChannelError error) {
        finish(std::unexpected(std::move(error)));
    };
    // The request goes out once the daemon is ready for it and known to be the helper.
    const auto sendWhenAllowed = [socket, progress, request] {
        // Whichever of the ready line and verification comes last triggers the write. The sent
        // flag keeps the request from being written twice.
        if (progress->ready && progress->verified && !progress->sent) {
            progress->sent = true;
            socket->write(request);
        }
    };
    // The ready line first, then the answer, which may arrive together with the close: read what
    // is there before calling it closed.
    const auto takeLines = [socket, progress, finish, fail, sendWhenAllowed] {
        while (socket->canReadLine()) {
            // The read is capped just above maxLineLength, so a longer line comes back without its
            // '\n' and fails as malformed.
            const QByteArray line = socket->readLine(HelperWire::maxLineLength + 2);
            if (!progress->ready && line == platform::XpcService::readyLine()) {
                progress->ready = true;
                sendWhenAllowed();
            } else if (!progress->sent || !line.endsWith('\n')) {
                fail(HelperChannelError::MalformedAnswer{});
                return;
            } else {
                finish(line.trimmed());
                return;
            }
        }
        // More than maxLineLength bytes with no complete line: the exchange fails rather than
        // buffering without bound.
        if (socket->bytesAvailable() > HelperWire::maxLineLength) {
            fail(HelperChannelError::MalformedAnswer{});
        }
    };
    // Closed before the ready line, the daemon turned this caller away; after it, the call broke.
    const auto closed = [progress, takeLines, fail] {
        // Reading first lets an answer that arrived with the close finish the exchange; the
        // failures below are then no-ops.
        takeLines();
        if (progress->ready) {
            fail(HelperChannelError::ClosedWithoutAnswer{});
        } else {
            fail(HelperChannelError::Refused{});
        }
    };

    QObject::connect(socket, &QLocalSocket::readyRead, socket, takeLines);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, closed);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket,
                     [socket, closed, fail](QLocalSocket::LocalSocketError error) {
                         // A peer close is handled like a disconnect. Other errors fail the
                         // exchange only when the socket is not connected; otherwise the close or
                         // the timer ends it.
                         if (error == QLocalSocket::PeerClosedError) {
                             closed();
                         } else if (socket->state() != QLocalSocket::ConnectedState) {
                             fail(HelperChannelError::CouldNotConnect{socket->errorString()});
                         }
                     });

    const auto verifyListener = [socket, guard, progress, requirement, done, fail,
                                 sendWhenAllowed] {
        // The pid comes from the connected descriptor. The check of that pid runs on a worker
        // because verifyProcess blocks.
        const auto peer = platform::PeerCredentials::of(socket->socketDescriptor());
        if (!peer) {
            fail(HelperChannelError::RequirementNotSatisfied{
                QStringLiteral("the listening process is unknown")});
            return;
        }
        const pid_t pid = peer->pid;
        runtime::spawn([guard, progress, pid, requirement, done, fail,
                        sendWhenAllowed]() -> QCoro::Task<void> {
            auto check = runtime::offMainThread(
                [pid, requirement] { return CodeRequirement::verifyProcess(pid, requirement); });
            const auto verified = co_await check;
            // By the time the check ends, the socket may be deleted or the exchange already
            // finished, for instance by the timeout; the result is then dropped.
            if (!guard || done.isSet()) {
                co_return;
            }
            if (!verified) {
                fail(HelperChannelError::RequirementNotSatisfied{verified.error().description()});
            } else {
                progress->verified = true;
                sendWhenAllowed();
            }
        });
    };
    // A listener whose queue is full takes no connection yet: it is tried again until the
    // time-out.
    auto* retry = new QTimer(socket);
    retry->setSingleShot(true);
    const auto connectNow = [socket, socketPath, retry, progress, fail, verifyListener] {
        auto connected = platform::UnixSocketPath::connect(socketPath);
        if (!connected) {
            // Only EAGAIN, a full listen queue, is retried; any other errno fails at once with its
            // text.
            if (connected.error() == EAGAIN) {
                retry->start(kConnectRetry);
            } else {
                fail(HelperChannelError::CouldNotConnect{
                    runtime::posix::errnoText(connected.error())});
            }
            return;
        }
        // The descriptor passes to the QLocalSocket, which finish later aborts. Verification
        // starts only once the socket is connected.
        socket->setSocketDescriptor(connected->release(), QLocalSocket::ConnectedState);
        if (!progress->verified) {
            verifyListener();
        }
    };
    QObject::connect(retry, &QTimer::timeout, socket, connectNow);

    // The limit is rounded up to whole milliseconds, and a negative timeout counts as 0. For
    // example, 0.0101 s gives ceil(10.1) = 11 ms, and 25 s gives 25000 ms.
    const auto limit = std::chrono::milliseconds(
        static_cast<long long>(std::ceil(std::max(timeout.count(), 0.0) * 1000.0)));
    QTimer::singleShot(limit, socket,
                       [fail, timeout] { fail(HelperChannelError::TimedOut{timeout}); });
    // All handlers are connected before this first attempt, which runs at once, so no signal is
    // missed.
    connectNow();

    auto answer = done.wait();
    // Named, not built inside the co_return: g++ 12 may destroy such a temporary twice.
    std::expected<QByteArray, HelperChannelError> result = co_await answer;
    co_return Outcome{std::move(result)};
}

std::optional<pid_t> HelperChannel::listenerPid(const QString& socketPath) {
    // Any failure to connect, EAGAIN included, gives no pid, as does a descriptor whose peer
    // cannot be read.
    const auto connected = platform::UnixSocketPath::connect(socketPath);
    if (!connected) {
        return std::nullopt;
    }
    const auto peer = platform::PeerCredentials::of(connected->get());
    return peer ? std::optional<pid_t>(peer->pid) : std::nullopt;
}

} // namespace wyndlark
