#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace wyndlark::platform {

// Which program a process runs, and since which exec: the random bytes the kernel gives every
// program it starts (AT_RANDOM), which no other exec repeats, at the place it put them. A process
// that execs anything, its own executable again included, no longer runs the image, as the
// system's audit token of it would change; its pid, its start time and even the file it runs may
// stay the same. Reading another user's process takes root. Any thread.
class ProcessImage {
public:
    // Absent when the process has gone or cannot be looked at.
    [[nodiscard]] static std::optional<ProcessImage> of(pid_t pid);

    // Whether `pid` still runs this image: its memory holds the same bytes where the kernel put the
    // random ones. One system call, where taking the image reads its auxiliary vector too.
    [[nodiscard]] bool isRunBy(pid_t pid) const;

private:
    ProcessImage() = default;

    std::uintptr_t m_randomAddress = 0;
    std::array<std::uint8_t, 16> m_random{};
};

} // namespace wyndlark::platform
