#pragma once

#include "platform/FileIdentity.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <sys/types.h>

namespace wyndlark::platform {

// The executable file a process runs, from /proc/<pid>/exe.
struct ProcessExecutable {
    // The path the kernel names, without its " (deleted)" mark.
    QString path;
    // Whether the file now at `path` is the very file the process runs (same device and inode);
    // false once it was deleted or replaced after the process started.
    bool onDisk = false;
    // Of the very file the process runs.
    FileIdentity identity;

    // Fails with CodeSigningStatus::noSuchCode when the process is gone or its executable cannot
    // be read (another user's process, for a caller without the right to look).
    [[nodiscard]] static std::expected<ProcessExecutable, std::int32_t> of(pid_t pid);
};

} // namespace wyndlark::platform
