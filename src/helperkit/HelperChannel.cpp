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

QString HelperChannelError::description() const {
    switch (kind) {
    case Kind::couldNotConnect:
        return QStringLiteral("could not connect: ") + detail;
    case Kind::requirementNotSatisfied:
        return QStringLiteral("the helper does not satisfy its code requirement: ") + detail;
    case Kind::closedWithoutAnswer:
        return QStringLiteral("the connection closed without an answer");
    case Kind::malformedAnswer:
        return QStringLiteral("the answer could not be read");
    case Kind::timedOut:
        return QStringLiteral("no answer within ") + detail;
    }
    return {};
}

QCoro::Task<HelperChannel::Outcome> HelperChannel::exchange(QString socketPath, QByteArray request,
                                                            double timeout, QString requirement) {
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
    const auto fail = [finish](HelperChannelError::Kind kind, QString detail = {}) {
        finish(std::unexpected(HelperChannelError{kind, std::move(detail)}));
    };
    // The answer may arrive together with the close: read what is there before calling it closed.
    const auto takeAnswer = [socket, finish, fail] {
        if (socket->canReadLine()) {
            finish(socket->readLine(HelperWire::maxLineLength + 1).trimmed());
        } else if (socket->bytesAvailable() > HelperWire::maxLineLength) {
            fail(HelperChannelError::Kind::malformedAnswer);
        }
    };

    QObject::connect(socket, &QLocalSocket::readyRead, socket, takeAnswer);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [takeAnswer, fail] {
        takeAnswer();
        fail(HelperChannelError::Kind::closedWithoutAnswer);
    });
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket,
                     [socket, takeAnswer, fail](QLocalSocket::LocalSocketError error) {
                         if (error == QLocalSocket::PeerClosedError) {
                             takeAnswer();
                             fail(HelperChannelError::Kind::closedWithoutAnswer);
                         } else if (socket->state() != QLocalSocket::ConnectedState) {
                             fail(HelperChannelError::Kind::couldNotConnect, socket->errorString());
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
                fail(HelperChannelError::Kind::requirementNotSatisfied,
                     QStringLiteral("the listening process is unknown"));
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
                    fail(HelperChannelError::Kind::requirementNotSatisfied,
                         verified.error().description());
                } else {
                    guard->write(request);
                }
            });
        });

    const auto limit = std::chrono::milliseconds(
        static_cast<long long>(std::ceil(std::max(timeout, 0.0) * 1000.0)));
    QTimer::singleShot(limit, socket, [fail, timeout] {
        fail(HelperChannelError::Kind::timedOut,
             QString::number(static_cast<long long>(timeout)) + QStringLiteral(" s"));
    });
    socket->connectToServer(socketPath);

    auto answer = done.wait();
    // Named, not built inside the co_return: g++ 12 may destroy such a temporary twice.
    std::expected<QByteArray, HelperChannelError> result = co_await answer;
    co_return Outcome{std::move(result)};
}

} // namespace wyndlark
