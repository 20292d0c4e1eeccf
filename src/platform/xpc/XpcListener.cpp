#include "platform/xpc/XpcListener.h"
#include "runtime/posix/ErrnoText.h"

#include "platform/xpc/PeerCredentials.h"
#include "platform/xpc/UnixSocketPath.h"
#include "platform/xpc/XpcConnection.h"
#include "platform/xpc/XpcService.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace wyndlark::platform {

namespace {

// Accepted per wake-up, so that a flood does not keep the event loop from the connections it
// already has.
constexpr int kAcceptBatch = 64;
// How long accepting rests when no descriptor is left and none could be freed.
constexpr runtime::Seconds kDescriptorWait{0.1};

UniqueFd openReserve() {
    return UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

// Errors of one incoming connection (or of a passing shortage), after which the listener still
// works; anything else means the socket itself is gone.
bool isTransient(int error) {
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENOBUFS:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

bool isShutDown(int socket) {
    pollfd state{socket, POLLIN | POLLRDHUP, 0};
    return ::poll(&state, 1, 0) > 0 &&
           (state.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

XpcListener::XpcListener(QString machService, runtime::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_socketPath(XpcService::socketPath(machService))
    , m_clock(clock) {}

XpcListener::~XpcListener() = default;

std::expected<void, QString> XpcListener::resume() {
    if (!QDir().mkpath(QFileInfo(m_socketPath).absolutePath())) {
        return std::unexpected(QStringLiteral("could not create the folder of ") + m_socketPath);
    }
    auto socket = UnixSocketPath::listen(m_socketPath, SOMAXCONN);
    if (!socket) {
        return std::unexpected(socket.error());
    }
    m_socket = std::move(*socket);
    m_reserve = openReserve();
    m_notifier = std::make_unique<QSocketNotifier>(m_socket.get(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &XpcListener::acceptPending);
    return {};
}

void XpcListener::acceptPending() {
    for (int i = 0; i < kAcceptBatch && !m_paused && !m_lost; ++i) {
        UniqueFd socket(::accept4(m_socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.isValid()) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // Woken with nothing to accept: a socket that was shut down reads as ready for
                // ever and never accepts again.
                if (i == 0 && isShutDown(m_socket.get())) {
                    lose(QStringLiteral("the socket was shut down"));
                }
                return;
            }
            if (error == EMFILE || error == ENFILE) {
                refuseWithoutDescriptor();
            } else if (!isTransient(error)) {
                lose(runtime::posix::errnoText(error));
                return;
            }
            continue;
        }
        const auto peer = PeerCredentials::of(socket.get());
        if (!peer) {
            continue;
        }
        // Refused at once: the caller learns now instead of waiting for its time-out.
        const std::uint32_t user = peer->effectiveUID;
        const auto held = m_openByUser.find(user);
        if (m_open >= maxConnections ||
            (held != m_openByUser.end() && held->second >= maxConnectionsPerUser)) {
            continue;
        }
        UniqueFd process = peer->openProcess(socket.get());
        if (!process.isValid()) {
            continue;
        }
        auto* connection =
            new XpcConnection(std::move(socket), *peer, std::move(process), m_clock, this);
        ++m_open;
        ++m_openByUser[user];
        connect(connection, &XpcConnection::closed, this, [this, user] { release(user); });
        if (!m_delegate || !m_delegate->shouldAcceptNewConnection(*connection)) {
            connection->invalidate();
        }
    }
}

void XpcListener::lose(const QString& reason) {
    m_lost = true;
    m_notifier->setEnabled(false);
    emit lost(QStringLiteral("stopped accepting connections on ") + m_socketPath +
              QStringLiteral(": ") + reason);
}

// Accepting needs a descriptor; the reserve is given up for a moment to take the caller off the
// queue and close it, so that it hears at once and the queue does not wake the loop for ever.
void XpcListener::refuseWithoutDescriptor() {
    if (m_reserve.isValid()) {
        m_reserve.reset();
        const UniqueFd refused(::accept4(m_socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
        m_reserve = openReserve();
    }
    if (!m_reserve.isValid()) {
        pauseAccepting();
    }
}

void XpcListener::pauseAccepting() {
    if (m_paused) {
        return;
    }
    m_paused = true;
    m_notifier->setEnabled(false);
    // Resumed when a connection ends, or after a short rest when descriptors were taken by
    // something else.
    QPointer<XpcListener> self(this);
    m_clock.schedule(kDescriptorWait, [self] {
        if (self) {
            self->resumeAccepting();
        }
    });
}

void XpcListener::resumeAccepting() {
    if (!m_paused || m_lost) {
        return;
    }
    if (!m_reserve.isValid()) {
        m_reserve = openReserve();
    }
    m_paused = false;
    m_notifier->setEnabled(true);
}

void XpcListener::release(std::uint32_t user) {
    --m_open;
    if (const auto held = m_openByUser.find(user);
        held != m_openByUser.end() && --held->second == 0) {
        m_openByUser.erase(held);
    }
    resumeAccepting();
}

} // namespace wyndlark::platform
