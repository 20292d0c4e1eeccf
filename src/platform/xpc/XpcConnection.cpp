#include "platform/xpc/XpcConnection.h"

#include "platform/xpc/XpcService.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace wyndlark::platform {

namespace {

// A peer that connects and says nothing must not hold a connection open for ever.
constexpr runtime::Seconds kMessageWait{10};

// Whether the kernel's credentials on a received message name `pid` as its sender.
bool sentBy(msghdr& message, pid_t pid) {
    if ((message.msg_flags & MSG_CTRUNC) != 0) {
        return false;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS &&
            header->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
            return credentials.pid == pid;
        }
    }
    return false;
}

} // namespace

XpcConnection::XpcConnection(UniqueFd socket, PeerCredentials peer, UniqueFd peerProcess,
                             runtime::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_socket(std::move(socket))
    , m_peerProcess(std::move(peerProcess))
    , m_peer(peer)
    , m_clock(clock) {}

XpcConnection::~XpcConnection() {
    if (m_deadline != 0) {
        m_clock.cancel(m_deadline);
    }
}

void XpcConnection::resume() {
    if (m_resumed || m_closed) {
        return;
    }
    m_resumed = true;
    QPointer<XpcConnection> self(this);
    m_deadline = m_clock.schedule(kMessageWait, [self] {
        if (self) {
            self->m_deadline = 0;
            self->invalidate();
        }
    });
    if (!m_codeCheck) {
        sendReady();
        return;
    }
    // Taken before the check: whatever the check then looks at, a message is served only if the
    // process still runs this program, so code it execs later (or before the check looks) never
    // speaks for it.
    m_checkedImage = ProcessImage::of(m_peer.pid);
    if (!m_checkedImage) {
        invalidate();
        return;
    }
    // Usually decided at once (the caller's code was seen before); the task then ends here.
    auto admitting = admit(self, m_codeCheck, m_peer.pid);
}

QCoro::Task<void> XpcConnection::admit(QPointer<XpcConnection> self, CodeSigningCheck check,
                                       pid_t pid) {
    auto checking = check(pid);
    const bool satisfied = co_await checking;
    if (!self) {
        co_return;
    }
    if (satisfied) {
        self->sendReady();
    } else {
        self->invalidate();
    }
}

bool XpcConnection::peerIsRunning() const {
    if (!m_peerProcess.isValid()) {
        return false;
    }
    pollfd exited{m_peerProcess.get(), POLLIN, 0};
    return ::poll(&exited, 1, 0) == 0;
}

bool XpcConnection::peerRunsCheckedImage() const {
    return !m_checkedImage || m_checkedImage->isRunBy(m_peer.pid);
}

void XpcConnection::sendReady() {
    if (m_closed) {
        return;
    }
    if (!m_exported) {
        invalidate();
        return;
    }
    // Anything already here, even the end of the stream, was sent before the caller was checked.
    char byte = 0;
    if (::recv(m_socket.get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 ||
        (errno != EAGAIN && errno != EWOULDBLOCK)) {
        invalidate();
        return;
    }
    const QByteArray& ready = XpcService::readyLine();
    if (::send(m_socket.get(), ready.constData(), static_cast<std::size_t>(ready.size()),
               MSG_NOSIGNAL | MSG_DONTWAIT) != ready.size()) {
        invalidate();
        return;
    }
    m_reader = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
    connect(m_reader.get(), &QSocketNotifier::activated, this, &XpcConnection::readMessage);
}

void XpcConnection::readMessage() {
    while (!m_messageTaken && !m_closed) {
        char buffer[XpcService::maxMessageLength + 2];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec vector{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // The kernel never joins bytes of two senders in one read, so each read has one sender.
        const ssize_t count = ::recvmsg(m_socket.get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // An error, or the end of the stream before a whole line.
        if (count <= 0 || !sentBy(message, m_peer.pid) || !peerIsRunning()) {
            invalidate();
            return;
        }
        const qsizetype end = QByteArrayView(buffer, count).indexOf('\n');
        m_received.append(buffer, end < 0 ? count : end);
        if (m_received.size() > XpcService::maxMessageLength) {
            invalidate();
            return;
        }
        if (end >= 0) {
            // Whatever the process wrote, it writes as the program it runs now.
            if (!peerRunsCheckedImage()) {
                invalidate();
                return;
            }
            // One message per connection: what follows is not read, and neither is the end of
            // the stream, so a peer that shuts its side after writing is still answered.
            m_messageTaken = true;
            m_reader->setEnabled(false);
            m_clock.cancel(std::exchange(m_deadline, 0));
            deliver(m_received);
        }
    }
}

void XpcConnection::deliver(const QByteArray& message) {
    QPointer<XpcConnection> self(this);
    // Keeps the exported object alive for the call even if the connection goes first.
    const auto exported = m_exported;
    const bool understood = exported->receive(message, [self](QByteArray reply) {
        if (self) {
            self->send(reply);
        }
    });
    if (!understood && self) {
        invalidate();
    }
}

void XpcConnection::send(const QByteArray& line) {
    if (m_closed || !m_reply.isEmpty()) {
        return;
    }
    m_reply = line;
    writeReply();
}

void XpcConnection::writeReply() {
    while (!m_reply.isEmpty() && !m_closed) {
        const ssize_t count =
            ::send(m_socket.get(), m_reply.constData(), static_cast<std::size_t>(m_reply.size()),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!m_writer) {
                m_writer =
                    std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Write);
                connect(m_writer.get(), &QSocketNotifier::activated, this,
                        &XpcConnection::writeReply);
            }
            m_writer->setEnabled(true);
            return;
        }
        if (count < 0) {
            break;
        }
        m_reply.remove(0, count);
    }
    // Written, or the peer has gone: closing ends the stream after the reply.
    invalidate();
}

void XpcConnection::invalidate() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (m_deadline != 0) {
        m_clock.cancel(std::exchange(m_deadline, 0));
    }
    m_exported.reset();
    // The notifiers may be the very senders of this call: disabled now, deleted with the object.
    if (m_reader) {
        m_reader->setEnabled(false);
    }
    if (m_writer) {
        m_writer->setEnabled(false);
    }
    m_socket.reset();
    m_peerProcess.reset();
    emit closed();
    deleteLater();
}

} // namespace wyndlark::platform
