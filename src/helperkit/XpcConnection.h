#pragma once

#include "helperkit/PeerCredentials.h"
#include "helperkit/WyndlarkHelperProtocol.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QLocalSocket;

namespace wyndlark {

// The daemon's side of one connection to its service (the stand-in for an XPC connection): one
// request line in, one reply line out. With a code-signing requirement set, nothing from the peer
// is read until the executable its process runs has been checked against it; a peer that fails
// the check is cut off without a word. The object deletes itself once the socket has closed.
class XpcConnection final : public QObject {
    Q_OBJECT

public:
    // Takes `socket` over. `peer` is absent when the kernel could not say who connected.
    XpcConnection(QLocalSocket* socket, std::optional<PeerCredentials> peer);

    [[nodiscard]] std::uint32_t effectiveUserIdentifier() const { return m_peer.effectiveUID; }
    [[nodiscard]] pid_t processIdentifier() const { return m_peer.pid; }

    void setCodeSigningRequirement(const QString& requirement) { m_requirement = requirement; }
    void setExportedObject(std::shared_ptr<WyndlarkHelperProtocol> object) {
        m_exported = std::move(object);
    }
    // Starts checking the peer and then serving its request.
    void resume();
    // Closes the connection; nothing more is read or sent.
    void invalidate();

private:
    void deliver();
    void readRequest();
    void send(const QByteArray& line);

    QLocalSocket* m_socket;
    PeerCredentials m_peer;
    QString m_requirement;
    std::shared_ptr<WyndlarkHelperProtocol> m_exported;
    bool m_resumed = false;
    bool m_requestTaken = false;
    QTimer m_requestDeadline;
};

} // namespace wyndlark
