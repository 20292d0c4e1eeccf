/*
 * Finds the home folder from HOME or the password database, and joins path pieces.
 */
#include "runtime/posix/HomeFolder.h"

#include <QFile>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace wyndlark::runtime::posix {

QString homeFolder() {
    return homeFolder(qgetenv("HOME"));
}

QString homeFolder(const QByteArray& home) {
    if (home.startsWith('/')) {
        return QFile::decodeName(home);
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it sets no limit, so a fixed 16384-byte buffer is used then.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // A lookup error, no entry, or a relative or missing pw_dir all fall through to the root
    // folder.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return QFile::decodeName(found->pw_dir);
    }
    return QStringLiteral("/");
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

} // namespace wyndlark::runtime::posix
