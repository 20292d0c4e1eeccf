#include "runtime/posix/RemoveTree.h"

#include <QFile>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::runtime::posix {

namespace {

// Folders are reached after what they hold (FTW_DEPTH); a failure leaves that entry and goes on.
int removeEntry(const char* path, const struct stat*, int flag, FTW*) {
    if (flag == FTW_DP || flag == FTW_DNR) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

// Folders open at once while the walk goes down.
constexpr int kOpenFolders = 16;

} // namespace

void removeTree(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        ::unlink(native.constData());
        return;
    }
    ::nftw(native.constData(), removeEntry, kOpenFolders, FTW_DEPTH | FTW_PHYS);
}

} // namespace wyndlark::runtime::posix
