#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QByteArray>
#include <expected>
#include <vector>

namespace wyndlark::runtime::posix {

// One open folder and the names in it. The folder's descriptor is owned here (close-on-exec) and
// read directly, so no directory stream holds a second owner of it. Blocking.
class FolderEntries {
public:
    // Opens the folder at `path`, taken relative to the folder `at` as openat takes it (AT_FDCWD,
    // or any `at` for an absolute path). `extraFlags` adds open flags: with O_NOFOLLOW a link at
    // the path is not followed and fails as what is no folder. Fails with the error number of the
    // open: ENOTDIR when what lies at the path is no folder.
    [[nodiscard]] static std::expected<FolderEntries, int> open(int at, const QByteArray& path,
                                                                int extraFlags = 0);

    // The folder's descriptor, for calls relative to it (fstatat, readlinkat, openat, fchmod).
    [[nodiscard]] int fd() const { return m_fd.get(); }

    // Every name in the folder, read afresh from its start at each call, in the order the file
    // system keeps them: the bytes as stored (a name need not be UTF-8), never "." or "..". Fails
    // with the error number of the read; ENOENT once the folder has been removed, so a folder
    // that goes while it is read never passes for an empty one.
    [[nodiscard]] std::expected<std::vector<QByteArray>, int> names();

private:
    explicit FolderEntries(UniqueFd fd)
        : m_fd(std::move(fd)) {}

    UniqueFd m_fd;
};

} // namespace wyndlark::runtime::posix
