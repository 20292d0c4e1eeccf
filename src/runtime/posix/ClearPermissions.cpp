/*
 * Clears chosen permission bits from a path and, when it is a folder, from the folders and regular
 * files beneath it. clearPermissions stats and opens the top path following links, then hands an
 * open FolderEntries to a recursive helper. The helper works only through calls relative to that
 * descriptor, without following links, and goes into each subfolder through a descriptor opened
 * for it.
 */
#include "runtime/posix/ClearPermissions.h"

#include "runtime/posix/FolderEntries.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace wyndlark::runtime::posix {

namespace {

// Masks st_mode down to the permission, setuid, setgid and sticky bits, so the file-type bits
// never reach chmod.
constexpr mode_t kPermissionBits = 07777;

void clearIn(FolderEntries& folder, mode_t bits) {
    struct stat own {};
    // Example: a folder at 0775 with bits 0022 becomes 0755; one that already lacks every bit in
    // `bits` is left untouched.
    if (::fstat(folder.fd(), &own) == 0 && (own.st_mode & bits) != 0) {
        ::fchmod(folder.fd(), own.st_mode & kPermissionBits & ~bits);
    }
    const auto names = folder.names();
    if (!names) {
        return;
    }
    for (const QByteArray& name : *names) {
        struct stat status {};
        if (::fstatat(folder.fd(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (auto inner = FolderEntries::open(folder.fd(), name, O_NOFOLLOW)) {
                clearIn(*inner, bits);
            }
        } else if (S_ISREG(status.st_mode) && (status.st_mode & bits) != 0) {
            // Without following: what became a link since it was looked at fails here
            // (EOPNOTSUPP) instead of passing the change on to what it names.
            ::fchmodat(folder.fd(), name.constData(), status.st_mode & kPermissionBits & ~bits,
                       AT_SYMLINK_NOFOLLOW);
        }
    }
}

} // namespace

void clearPermissions(const QString& path, mode_t bits) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        if (auto folder = FolderEntries::open(AT_FDCWD, native)) {
            clearIn(*folder, bits);
        }
    } else if (S_ISREG(status.st_mode) && (status.st_mode & bits) != 0) {
        ::chmod(native.constData(), status.st_mode & kPermissionBits & ~bits);
    }
}

} // namespace wyndlark::runtime::posix
