#include "platform/xpc/PeerCredentials.h"

#include "runtime/posix/ProcessDescriptor.h"

#include <sys/socket.h>

#ifndef SO_PEERPIDFD
// Linux 6.5 and later; older headers lack it.
#define SO_PEERPIDFD 77
#endif

namespace wyndlark::platform {

std::optional<PeerCredentials> PeerCredentials::of(std::intptr_t socketDescriptor) {
    if (socketDescriptor < 0) {
        return std::nullopt;
    }
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0 ||
        length != sizeof credentials || credentials.pid <= 0) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid};
}

UniqueFd PeerCredentials::openProcess(std::intptr_t socketDescriptor) const {
    // The kernel's own descriptor of the connecting process, where it offers one, names exactly
    // that process even if it has exited since; a descriptor opened by pid is the next best thing.
    int fd = -1;
    socklen_t length = sizeof fd;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERPIDFD, &fd, &length) ==
            0 &&
        fd >= 0) {
        return UniqueFd(fd);
    }
    return UniqueFd(runtime::posix::openProcessDescriptor(pid));
}

} // namespace wyndlark::platform
