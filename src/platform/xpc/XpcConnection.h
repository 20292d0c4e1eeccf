#pragma once

#include "platform/xpc/PeerCredentials.h"
#include "platform/xpc/ProcessImage.h"
#include "platform/xpc/XpcExportedObject.h"
#include "runtime/Clock.h"
#include "runtime/posix/UniqueFd.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace wyndlark::platform {

// The service's side of one connection (the stand-in for an XPC connection): one message line
// in, one reply line out, all on the main thread. With a code-signing check set, the peer process
// is checked before anything is read; a peer that fails it is cut off without a word. Only then
// does the connection send the ready line (see XpcService), and it takes the message only from the
// process it checked, only while that process still runs the program it ran when the check began
// (no exec since), and only if nothing arrived before the ready line. A peer that shuts its
// writing side after its message is still answered. The object deletes itself once it is done.
class XpcConnection final : public QObject {
    Q_OBJECT

public:
    // Takes over `socket`, a connected stream socket that receives its sender's credentials with
    // every message, and `peerProcess`, a process descriptor of the peer that connected.
    XpcConnection(UniqueFd socket, PeerCredentials peer, UniqueFd peerProcess,
                  runtime::Clock& clock, QObject* parent = nullptr);
    ~XpcConnection() override;

    [[nodiscard]] std::uint32_t effectiveUserIdentifier() const { return m_peer.effectiveUID; }
    [[nodiscard]] pid_t processIdentifier() const { return m_peer.pid; }

    // Whether the code a peer process runs satisfies the service's code requirement; true
    // resolves the connection to serve it. Runs on the main thread; it may wait for work done
    // elsewhere.
    using CodeSigningCheck = std::function<QCoro::Task<bool>(pid_t pid)>;
    void setCodeSigningCheck(CodeSigningCheck check) { m_codeCheck = std::move(check); }
    void setExportedObject(std::shared_ptr<XpcExportedObject> object) {
        m_exported = std::move(object);
    }
    // Starts checking the peer and then serving its message.
    void resume();
    // Closes the connection; nothing more is read or sent.
    void invalidate();

signals:
    // Emitted once, when the connection is closed: it holds no descriptor any more.
    void closed();

private:
    static QCoro::Task<void> admit(QPointer<XpcConnection> self, CodeSigningCheck check, pid_t pid);
    [[nodiscard]] bool peerIsRunning() const;
    [[nodiscard]] bool peerRunsCheckedImage() const;
    void sendReady();
    void readMessage();
    void deliver(const QByteArray& message);
    void send(const QByteArray& line);
    void writeReply();

    UniqueFd m_socket;
    UniqueFd m_peerProcess;
    PeerCredentials m_peer;
    // What the peer ran when its check began; absent when no check is set.
    std::optional<ProcessImage> m_checkedImage;
    runtime::Clock& m_clock;
    CodeSigningCheck m_codeCheck;
    std::shared_ptr<XpcExportedObject> m_exported;
    std::unique_ptr<QSocketNotifier> m_reader;
    std::unique_ptr<QSocketNotifier> m_writer;
    QByteArray m_received;
    QByteArray m_reply;
    runtime::TimerId m_deadline = 0;
    bool m_resumed = false;
    bool m_messageTaken = false;
    bool m_closed = false;
};

} // namespace wyndlark::platform
