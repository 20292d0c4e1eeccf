#include "platform/xpc/PeerCredentials.h"

#include <sys/socket.h>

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

} // namespace wyndlark::platform
