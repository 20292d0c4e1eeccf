/*
 * Builds the text that tells one installed copy of the application apart from another. `compose`
 * joins the hex signing hash, the bundle path and the executable's inode-and-birth-time identity,
 * and `live` feeds it the running bundle's values. A part that cannot be read becomes a fixed
 * word, so `live` always returns a string.
 */
#include "app/shell/login/InstallIdentity.h"

#include "platform/MainBundle.h"
#include "platform/StaticCode.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace wyndlark {

QString InstallIdentity::compose(const std::optional<QByteArray>& codeHash,
                                 const QString& bundlePath,
                                 const std::optional<QString>& fileIdentity) {
    // Example: hash bytes 0x01 0xAB give "01ab"; no hash gives "unsigned".
    const QString hash =
        codeHash ? QString::fromLatin1(codeHash->toHex()) : QStringLiteral("unsigned");
    return hash + u'@' + bundlePath + u'#' + fileIdentity.value_or(QStringLiteral("nofile"));
}

std::optional<QString> InstallIdentity::fileIdentity(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    struct statx info {};
    // Any failure to examine the file, such as a missing file or no permission, gives no identity
    // at all rather than a partial one.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &info) !=
        0) {
        return std::nullopt;
    }
    // A file system that records no birth time gives zero: the inode alone then tells copies
    // apart.
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    const std::int64_t seconds = born ? info.stx_btime.tv_sec : 0;
    const std::uint32_t nanoseconds = born ? info.stx_btime.tv_nsec : 0;
    // Example: inode 4711 born at 12 s and 5 ns gives "4711.12.5", with no zero padding; without a
    // birth time it gives "4711.0.0".
    return QString::number(info.stx_ino) + u'.' + QString::number(seconds) + u'.' +
           QString::number(nanoseconds);
}

std::optional<QByteArray> InstallIdentity::liveCodeHash() {
    // Code that cannot be opened and code without a unique hash both give no hash, which `compose`
    // turns into "unsigned".
    const auto code = platform::StaticCode::create(platform::MainBundle::executablePath());
    if (!code) {
        return std::nullopt;
    }
    const auto hash = code->uniqueHash();
    if (!hash) {
        return std::nullopt;
    }
    return *hash;
}

QString InstallIdentity::live() {
    return compose(liveCodeHash(), platform::MainBundle::path(),
                   fileIdentity(platform::MainBundle::executablePath()));
}

} // namespace wyndlark
