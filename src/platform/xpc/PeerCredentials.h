#pragma once

#include "runtime/posix/UniqueFd.h"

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

    // A process descriptor (pidfd) of that process: it becomes readable once the process has
    // exited. While it is not, the pid still names that process and no other. Invalid when the
    // kernel gives none (the process has gone, or no descriptor is left).
    [[nodiscard]] UniqueFd openProcess(std::intptr_t socketDescriptor) const;
};

} // namespace wyndlark::platform
