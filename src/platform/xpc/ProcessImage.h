#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace wyndlark::platform {

// Which program a process runs, and since which exec: the executable file (the device and inode
// behind /proc/<pid>/exe) and the random bytes the kernel hands every program it starts
// (AT_RANDOM), which no other exec repeats. A process that execs anything, its own executable
// again included, shows another image, as the system's audit token of it would change; its pid
// and its start time stay the same. Reading another user's process takes root. Any thread.
struct ProcessImage {
    dev_t device = 0;
    ino_t inode = 0;
    std::array<std::uint8_t, 16> execRandom{};

    bool operator==(const ProcessImage&) const = default;

    // Absent when the process has gone or cannot be looked at.
    [[nodiscard]] static std::optional<ProcessImage> of(pid_t pid);
};

} // namespace wyndlark::platform
