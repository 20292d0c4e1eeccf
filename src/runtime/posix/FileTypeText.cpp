/*
 * Maps the file-type bits of a st_mode to the short phrase that messages for people use.
 */
#include "runtime/posix/FileTypeText.h"

#include <sys/stat.h>

namespace wyndlark::runtime::posix {

QString fileTypeText(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return QStringLiteral("a directory");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFCHR:
        return QStringLiteral("a character device");
    case S_IFBLK:
        return QStringLiteral("a block device");
    case S_IFLNK:
        return QStringLiteral("a symbolic link");
    // S_IFREG, and any type not listed above, reads as a file.
    default:
        return QStringLiteral("a file");
    }
}

} // namespace wyndlark::runtime::posix
