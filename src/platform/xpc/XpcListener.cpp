#include "platform/xpc/XpcListener.h"

#include "platform/xpc/PeerCredentials.h"
#include "platform/xpc/XpcConnection.h"
#include "platform/xpc/XpcService.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace wyndlark::platform {

XpcListener::XpcListener(QString machService, QObject* parent)
    : QObject(parent)
    , m_socketPath(XpcService::socketPath(machService)) {
    connect(&m_server, &QLocalServer::newConnection, this, &XpcListener::acceptPending);
}

std::expected<void, QString> XpcListener::resume() {
    if (!QDir().mkpath(QFileInfo(m_socketPath).absolutePath())) {
        return std::unexpected(QStringLiteral("could not create the folder of ") + m_socketPath);
    }
    // A socket left by an earlier run of the daemon would refuse the new one.
    QLocalServer::removeServer(m_socketPath);
    // Callers run as other users; the delegate decides who is served.
    m_server.setSocketOptions(QLocalServer::WorldAccessOption);
    if (!m_server.listen(m_socketPath)) {
        return std::unexpected(QStringLiteral("could not listen on ") + m_socketPath +
                               QStringLiteral(": ") + m_server.errorString());
    }
    return {};
}

void XpcListener::acceptPending() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        const auto peer = PeerCredentials::of(socket->socketDescriptor());
        auto* connection = new XpcConnection(socket, peer);
        connection->setParent(this);
        if (!peer || !m_delegate) {
            connection->invalidate();
            continue;
        }
        if (!m_delegate->shouldAcceptNewConnection(*connection)) {
            connection->invalidate();
        }
    }
}

} // namespace wyndlark::platform
