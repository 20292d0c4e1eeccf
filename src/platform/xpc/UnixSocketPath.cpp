/*
 * Builds a socket address that reaches a path through a descriptor of its folder, then either
 * binds and listens there or connects to it. listen() turns each failed step into a message naming
 * the path, while connect() returns the bare errno. addressOf keeps the folder descriptor inside
 * the Address it returns, so that address only works while that object lives.
 */
#include "platform/xpc/UnixSocketPath.h"
#include "runtime/posix/ErrnoText.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace wyndlark::platform {

namespace {

// The socket's folder, open for as long as the address is used, and the address through it.
struct Address {
    // Must stay open for as long as `address` is used, since its path names this descriptor's
    // number.
    UniqueFd folder;
    QByteArray name;
    sockaddr_un address{};
    socklen_t length = 0;
};

std::expected<Address, int> addressOf(const QString& path) {
    const QFileInfo info(path);
    Address result;
    result.name = QFile::encodeName(info.fileName());
    // O_PATH needs the folder only to be reachable, not readable.
    result.folder.reset(::open(QFile::encodeName(info.absolutePath()).constData(),
                               O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!result.folder.isValid()) {
        return std::unexpected(errno);
    }
    const QByteArray through =
        "/proc/self/fd/" + QByteArray::number(result.folder.get()) + '/' + result.name;
    // For example, descriptor 5 gives the 16-byte prefix "/proc/self/fd/5/", so with sun_path's
    // 108 bytes the name may be at most 91 bytes, keeping one zero byte for the end. An empty
    // name, from a path ending in a slash, would name the folder itself.
    if (result.name.isEmpty() || through.size() >= qsizetype(sizeof result.address.sun_path)) {
        return std::unexpected(ENAMETOOLONG);
    }
    result.address.sun_family = AF_UNIX;
    std::memcpy(result.address.sun_path, through.constData(), through.size());
    // The length counts the terminating zero byte, which the value-initialised sockaddr_un already
    // holds.
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + through.size() + 1);
    return result;
}

QString failure(const QString& what, const QString& path, int error) {
    return what + path + QStringLiteral(": ") + runtime::posix::errnoText(error);
}

} // namespace

std::expected<UniqueFd, QString> UnixSocketPath::listen(const QString& path, int backlog) {
    auto address = addressOf(path);
    if (!address) {
        return std::unexpected(failure(QStringLiteral("could not reach "), path, address.error()));
    }
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isValid()) {
        return std::unexpected(
            failure(QStringLiteral("could not create a socket for "), path, errno));
    }
    // Set before listening, so that accepted connections have it from their first byte on.
    const int on = 1;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        return std::unexpected(
            failure(QStringLiteral("could not ask for credentials on "), path, errno));
    }
    // A socket left by an earlier run would refuse the new one.
    const int folder = address->folder.get();
    // Removing the name through the same folder descriptor frees exactly the name that bind then
    // takes.
    if (::unlinkat(folder, address->name.constData(), 0) != 0 && errno != ENOENT) {
        return std::unexpected(failure(QStringLiteral("could not remove "), path, errno));
    }
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address->address),
               address->length) != 0) {
        return std::unexpected(failure(QStringLiteral("could not bind "), path, errno));
    }
    // Changes the socket file's own mode, which decides who may connect to it.
    if (::fchmodat(folder, address->name.constData(), 0777, 0) != 0) {
        return std::unexpected(failure(QStringLiteral("could not open up "), path, errno));
    }
    if (::listen(socket.get(), backlog) != 0) {
        return std::unexpected(failure(QStringLiteral("could not listen on "), path, errno));
    }
    return socket;
}

std::expected<UniqueFd, int> UnixSocketPath::connect(const QString& path) {
    auto address = addressOf(path);
    if (!address) {
        return std::unexpected(address.error());
    }
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.isValid()) {
        return std::unexpected(errno);
    }
    // A connect interrupted by a signal goes on in the kernel; trying again then gives EISCONN
    // once it is done, which counts as success.
    while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address->address),
                     address->length) != 0) {
        if (errno == EISCONN) {
            break;
        }
        if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
    return socket;
}

} // namespace wyndlark::platform
