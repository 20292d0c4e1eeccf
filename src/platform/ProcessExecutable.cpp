/*
 * Resolves a process's executable through its /proc link and checks whether the path still names
 * that same file.
 */
#include "platform/ProcessExecutable.h"

#include "platform/CodeSigningStatus.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::platform {

std::expected<ProcessExecutable, std::int32_t> ProcessExecutable::of(pid_t pid) {
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    QByteArray buffer(4096, '\0');
    const ssize_t length = ::readlink(link.constData(), buffer.data(), buffer.size());
    // A link filling the whole buffer may be cut short, so it is refused like a missing one.
    if (length <= 0 || length >= buffer.size()) {
        return std::unexpected(CodeSigningStatus::noSuchCode);
    }
    QByteArray target = buffer.left(length);
    constexpr QByteArrayView deletedMark(" (deleted)");
    const bool deleted = target.endsWith(deletedMark);
    // For "/opt/app/bin (deleted)" the ten-character mark is dropped, leaving "/opt/app/bin".
    if (deleted) {
        target.chop(deletedMark.size());
    }
    ProcessExecutable executable{QFile::decodeName(target), false, {}};
    struct stat running {};
    struct stat onDisk {};
    // Stat on the link follows it to the running file itself, which works even after that file was
    // deleted.
    if (::stat(link.constData(), &running) != 0) {
        return std::unexpected(CodeSigningStatus::noSuchCode);
    }
    executable.identity = FileIdentity::of(running);
    executable.onDisk = !deleted && ::stat(target.constData(), &onDisk) == 0 &&
                        running.st_dev == onDisk.st_dev && running.st_ino == onDisk.st_ino;
    return executable;
}

} // namespace wyndlark::platform
