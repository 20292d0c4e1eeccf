#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QString>
#include <expected>

namespace wyndlark::platform {

// A Unix stream socket reached by a file path of any length. An address holds at most 107 bytes
// of path, so binding and connecting go through the socket's folder, opened as a descriptor
// (/proc/self/fd/<n>/<name>): only the socket's own name must be short.
struct UnixSocketPath {
    // A listening socket at `path` (non-blocking, closed on exec), in place of whatever was left
    // there. Every message received on a connection it accepts carries its sender's credentials
    // (SO_PASSCRED). The socket file is open to everyone: the listener decides who is served.
    [[nodiscard]] static std::expected<UniqueFd, QString> listen(const QString& path, int backlog);

    // A non-blocking socket connected to the listener at `path`; fails with the errno (EAGAIN
    // while the listener's queue is full).
    [[nodiscard]] static std::expected<UniqueFd, int> connect(const QString& path);
};

} // namespace wyndlark::platform
