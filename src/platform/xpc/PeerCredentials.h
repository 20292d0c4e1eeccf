#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace wyndlark::platform {

// Who is at the other end of a connected Unix socket, as the kernel recorded it when the
// connection was made (the process that connected, or the one that listens).
struct PeerCredentials {
    pid_t pid = 0;
    std::uint32_t effectiveUID = 0;

    [[nodiscard]] static std::optional<PeerCredentials> of(std::intptr_t socketDescriptor);
};

} // namespace wyndlark::platform
