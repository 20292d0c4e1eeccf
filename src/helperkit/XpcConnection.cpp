#include "helperkit/XpcConnection.h"

#include "helperkit/CodeRequirement.h"
#include "helperkit/HelperWire.h"
#include "runtime/Spawn.h"

#include <QLocalSocket>
#include <QPointer>

namespace wyndlark {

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
    if (m_requirement.isEmpty()) {
        deliver();
        return;
    }
    // Hashing the peer's code can take a while the first time: keep the event loop (and ping)
    // going meanwhile.
    QPointer<XpcConnection> self(this);
    const pid_t pid = m_peer.pid;
    const QString requirement = m_requirement;
    runtime::spawn([self, pid, requirement]() -> QCoro::Task<void> {
        auto check = runtime::offMainThread([pid, requirement] {
            return CodeRequirement::verifyProcess(pid, requirement).has_value();
        });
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
        if (m_socket->bytesAvailable() > HelperWire::maxLineLength) {
            invalidate();
        }
        return;
    }
    const QByteArray line = m_socket->readLine(HelperWire::maxLineLength + 1).trimmed();
    const auto request = HelperWire::decodeRequest(line);
    if (!request) {
        invalidate();
        return;
    }
    m_requestTaken = true;
    m_requestDeadline.stop();
    QPointer<XpcConnection> self(this);
    // Keeps the endpoint alive for the call even if the connection goes first.
    const auto exported = m_exported;
    HelperWire::dispatch(*request, *exported, [self](QByteArray reply) {
        if (self) {
            self->send(reply);
        }
    });
}

void XpcConnection::send(const QByteArray& line) {
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        return;
    }
    m_socket->write(line);
    // Closes once the reply has been written.
    m_socket->disconnectFromServer();
}

} // namespace wyndlark
