#include "platform/xpc/XpcConnection.h"

#include "platform/xpc/XpcService.h"
#include "runtime/Spawn.h"

#include <QLocalSocket>
#include <QPointer>

namespace wyndlark::platform {

namespace {
// A peer that connects and says nothing must not hold a connection open for ever.
constexpr int kRequestWaitMs = 10000;
} // namespace

XpcConnection::XpcConnection(QLocalSocket* socket, std::optional<PeerCredentials> peer)
    : m_socket(socket)
    , m_peer(peer.value_or(PeerCredentials{})) {
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::disconnected, this, &QObject::deleteLater);
    m_requestDeadline.setSingleShot(true);
    connect(&m_requestDeadline, &QTimer::timeout, this, &XpcConnection::invalidate);
}

void XpcConnection::resume() {
    if (m_resumed) {
        return;
    }
    m_resumed = true;
    m_requestDeadline.start(kRequestWaitMs);
    if (!m_codeCheck) {
        deliver();
        return;
    }
    // Hashing the peer's code can take a while the first time: keep the event loop (and ping)
    // going meanwhile.
    QPointer<XpcConnection> self(this);
    const pid_t pid = m_peer.pid;
    runtime::spawn([self, pid, codeCheck = m_codeCheck]() -> QCoro::Task<void> {
        auto check = runtime::offMainThread([pid, codeCheck] { return codeCheck(pid); });
        const bool satisfied = co_await check;
        if (!self) {
            co_return;
        }
        if (satisfied) {
            self->deliver();
        } else {
            self->invalidate();
        }
    });
}

void XpcConnection::invalidate() {
    m_requestDeadline.stop();
    m_exported.reset();
    m_socket->disconnect(this);
    m_socket->abort();
    deleteLater();
}

void XpcConnection::deliver() {
    if (!m_exported) {
        invalidate();
        return;
    }
    connect(m_socket, &QLocalSocket::readyRead, this, &XpcConnection::readRequest);
    readRequest();
}

void XpcConnection::readRequest() {
    if (m_requestTaken) {
        return;
    }
    if (!m_socket->canReadLine()) {
        if (m_socket->bytesAvailable() > XpcService::maxMessageLength) {
            invalidate();
        }
        return;
    }
    const QByteArray line = m_socket->readLine(XpcService::maxMessageLength + 1).trimmed();
    m_requestTaken = true;
    m_requestDeadline.stop();
    QPointer<XpcConnection> self(this);
    // Keeps the exported object alive for the call even if the connection goes first.
    const auto exported = m_exported;
    const bool understood = exported->receive(line, [self](QByteArray reply) {
        if (self) {
            self->send(reply);
        }
    });
    if (!understood) {
        invalidate();
    }
}

void XpcConnection::send(const QByteArray& line) {
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        return;
    }
    m_socket->write(line);
    // Closes once the reply has been written.
    m_socket->disconnectFromServer();
}

} // namespace wyndlark::platform
