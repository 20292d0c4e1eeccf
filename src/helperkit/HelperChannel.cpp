#include "helperkit/HelperChannel.h"

#include "helperkit/CodeRequirement.h"
#include "helperkit/HelperWire.h"
#include "platform/xpc/PeerCredentials.h"
#include "runtime/Completion.h"
#include "runtime/Spawn.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace wyndlark {

QString HelperChannelErrorCases::CouldNotConnect::description() const {
    return QStringLiteral("could not connect: ") + detail;
}

QString HelperChannelErrorCases::RequirementNotSatisfied::description() const {
    return QStringLiteral("the helper does not satisfy its code requirement: ") + detail;
}

QString HelperChannelErrorCases::ClosedWithoutAnswer::description() const {
    return QStringLiteral("the connection closed without an answer");
}

QString HelperChannelErrorCases::MalformedAnswer::description() const {
    return QStringLiteral("the answer could not be read");
}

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
    QPointer<QLocalSocket> guard(socket);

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
    // The answer may arrive together with the close: read what is there before calling it closed.
    const auto takeAnswer = [socket, finish, fail] {
        if (socket->canReadLine()) {
            finish(socket->readLine(HelperWire::maxLineLength + 1).trimmed());
        } else if (socket->bytesAvailable() > HelperWire::maxLineLength) {
            fail(HelperChannelError::MalformedAnswer{});
        }
    };

    QObject::connect(socket, &QLocalSocket::readyRead, socket, takeAnswer);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [takeAnswer, fail] {
        takeAnswer();
        fail(HelperChannelError::ClosedWithoutAnswer{});
    });
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket,
                     [socket, takeAnswer, fail](QLocalSocket::LocalSocketError error) {
                         if (error == QLocalSocket::PeerClosedError) {
                             takeAnswer();
                             fail(HelperChannelError::ClosedWithoutAnswer{});
                         } else if (socket->state() != QLocalSocket::ConnectedState) {
                             fail(HelperChannelError::CouldNotConnect{socket->errorString()});
                         }
                     });
    QObject::connect(
        socket, &QLocalSocket::connected, socket,
        [socket, guard, request, requirement, done, fail] {
            if (requirement.isEmpty()) {
                socket->write(request);
                return;
            }
            const auto peer = platform::PeerCredentials::of(socket->socketDescriptor());
            if (!peer) {
                fail(HelperChannelError::RequirementNotSatisfied{
                    QStringLiteral("the listening process is unknown")});
                return;
            }
            const pid_t pid = peer->pid;
            runtime::spawn([guard, pid, request, requirement, done, fail]() -> QCoro::Task<void> {
                auto check = runtime::offMainThread([pid, requirement] {
                    return CodeRequirement::verifyProcess(pid, requirement);
                });
                const auto verified = co_await check;
                if (!guard || done.isSet()) {
                    co_return;
                }
                if (!verified) {
                    fail(HelperChannelError::RequirementNotSatisfied{
                        verified.error().description()});
                } else {
                    guard->write(request);
                }
            });
        });

    const auto limit = std::chrono::milliseconds(
        static_cast<long long>(std::ceil(std::max(timeout.count(), 0.0) * 1000.0)));
    QTimer::singleShot(limit, socket,
                       [fail, timeout] { fail(HelperChannelError::TimedOut{timeout}); });
    socket->connectToServer(socketPath);

    auto answer = done.wait();
    // Named, not built inside the co_return: g++ 12 may destroy such a temporary twice.
    std::expected<QByteArray, HelperChannelError> result = co_await answer;
    co_return Outcome{std::move(result)};
}

} // namespace wyndlark
