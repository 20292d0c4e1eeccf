#pragma once

#include "platform/xpc/PeerCredentials.h"
#include "platform/xpc/XpcExportedObject.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QLocalSocket;

namespace wyndlark::platform {

// The service's side of one connection (the stand-in for an XPC connection): one message line
// in, one reply line out. With a code-signing check set, nothing from the peer is read until the
// process has passed it; a peer that fails the check is cut off without a word. The object
// deletes itself once the socket has closed.
class XpcConnection final : public QObject {
    Q_OBJECT

public:
    // Takes `socket` over. `peer` is absent when the kernel could not say who connected.
    XpcConnection(QLocalSocket* socket, std::optional<PeerCredentials> peer);

    [[nodiscard]] std::uint32_t effectiveUserIdentifier() const { return m_peer.effectiveUID; }
    [[nodiscard]] pid_t processIdentifier() const { return m_peer.pid; }

    // Whether the code a peer process runs satisfies the service's code requirement. It runs on a
    // worker thread: hashing the peer's code can take a while.
    using CodeSigningCheck = std::function<bool(pid_t pid)>;
    void setCodeSigningCheck(CodeSigningCheck check) { m_codeCheck = std::move(check); }
    void setExportedObject(std::shared_ptr<XpcExportedObject> object) {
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
    CodeSigningCheck m_codeCheck;
    std::shared_ptr<XpcExportedObject> m_exported;
    bool m_resumed = false;
    bool m_requestTaken = false;
    QTimer m_requestDeadline;
};

} // namespace wyndlark::platform
