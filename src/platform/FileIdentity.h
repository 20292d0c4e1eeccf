#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace wyndlark::platform {

// Which file, in which state: device, inode, size and change time. The change time moves on
// every write, rename or change of mode and cannot be set back, so two looks at a file that give
// the same identity saw the same content. Unlike a path, an identity does not multiply with the
// names a file is reached by (every /proc/<pid>/exe of processes running one file is one
// identity).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changed = 0; // nanoseconds since 1970

    bool operator==(const FileIdentity&) const = default;

    // Of the file at `path`, symbolic links followed; absent when it cannot be looked at.
    [[nodiscard]] static std::optional<FileIdentity> of(const QString& path);
    [[nodiscard]] static std::optional<FileIdentity> ofDescriptor(int fd);
    [[nodiscard]] static FileIdentity of(const struct stat& info);

    struct Hash {
        std::size_t operator()(const FileIdentity& identity) const noexcept;
    };
};

} // namespace wyndlark::platform
