#pragma once

#include "runtime/Clock.h"
#include "runtime/posix/UniqueFd.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// A lock file of the application (the single-copy lock, the recovery lock): only ever its own
// regular file, opened without following a link and without waiting on whatever stands at its
// name. Anything else there (a link, dangling or not, a FIFO, a folder, a socket, a device, a file
// of another user or one this user cannot open) is no lock; `moveAside` moves it to
// "<name>.unreadable-<stamp>" as an unreadable state file is moved, after which a fresh file can
// be made. A link's target is never created, opened or changed, and nothing but a regular file is
// ever opened as the lock (opening a device can do something).
class LockFile {
public:
    LockFile() = delete;

    // One open: our own file (created 0600 when the name was free, narrowed to 0600 when wider),
    // or what stands at the name instead, or the error number of a look or an open that failed
    // for another reason.
    struct Opened {
        UniqueFd fd;
        std::optional<QString> standing;
        int error = 0;
        // "look at" or "open", with `error`.
        const char* step = "";
    };
    [[nodiscard]] static Opened open(const QString& path);

    // Moves what stands at `path` aside, as Store::moveAsideUnreadable does, when it is still no
    // lock of ours; returns where it went, or nothing when there was nothing to move any more (our
    // own file or no file is there now), or why it could not be moved. Every mover takes a flock
    // on the folder first and looks again under it, so what one process moved aside and replaced
    // with a fresh lock is never moved by another that had looked before: a lock once taken stays
    // at its name. The folder's flock is held only for the look and the rename.
    [[nodiscard]] static std::expected<std::optional<QString>, QString>
    moveAside(const QString& path, runtime::WallTime now);
};

} // namespace wyndlark
