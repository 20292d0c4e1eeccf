#pragma once

#include "app/state/OwnerOnlyError.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <optional>
#include <sys/types.h>

namespace wyndlark {

// Nothing the application writes may be readable by other users: directories are 0700, files
// 0600. Permission bits are only ever removed, and a symbolic link is never followed to narrow its
// target.
class OwnerOnly {
public:
    OwnerOnly() = delete;

    // Narrows an existing path to `mask`; a missing path or a symbolic link is left alone.
    [[nodiscard]] static std::optional<OwnerOnlyError> tighten(const QString& path,
                                                               std::uint16_t mask);
    // The same through an open descriptor; `path` is used for the symlink test and the error.
    [[nodiscard]] static std::optional<OwnerOnlyError> tighten(int fd, const QString& path,
                                                               std::uint16_t mask);

    // Creates the directory and its missing parents with mode 0700 and narrows it to 0700. The
    // error is a creation failure; a success carries the narrowing problem, if there was one, for
    // the caller to report or carry.
    [[nodiscard]] static std::expected<std::optional<OwnerOnlyError>, OwnerOnlyError>
    createDirectory(const QString& directory);

    // Creates the directory and its missing parents, new ones with `mode` (less the umask);
    // existing ones are left as they are.
    [[nodiscard]] static std::expected<void, OwnerOnlyError> makePath(const QString& directory,
                                                                      mode_t mode);

    // Appends `line` (UTF-8) to the log at `path`, first moving the log aside to path + ".1" when
    // it is larger than `maxBytes`. A narrowing or rotation problem does not cost the line: it is
    // written first and the problem returned afterwards. The line is lost only when the file
    // cannot be opened or written.
    [[nodiscard]] static std::expected<void, OwnerOnlyError>
    appendToLog(const QString& line, const QString& path, std::uint64_t maxBytes);

    // Logs the problem's description as an error the first time a problem is reported for its
    // path in this process; later reports for that path are dropped, whatever their kind.
    static void reportOnce(const OwnerOnlyError& problem);
};

} // namespace wyndlark
