/*
 * Writes files through raw descriptors. writeAll loops until every byte is written, and
 * appendToFile opens for appending without waiting and refuses anything but a regular file.
 * replaceFile writes and flushes a temporary beside the target, renames it over the target, then
 * flushes the folder; when any of its steps fails, it deletes the temporary it created and names
 * the step in a ReplaceFileError.
 */
#include "runtime/posix/ReplaceFile.h"

#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::runtime::posix {

namespace {

// The mode the temporary is created with, and the exact mode it is then given (none: the umask
// decides).
struct Modes {
    // Permission bits passed to open, which the umask still narrows.
    mode_t created;
    // Applied afterwards with fchmod, which the umask does not narrow.
    std::optional<mode_t> exact;
};

Modes modesFor(FileMode mode) {
    switch (mode) {
    case FileMode::ownerOnly:
        return {0600, 0600};
    case FileMode::standard:
        return {0666, std::nullopt};
    case FileMode::executable:
        // Created owner-only, widened only once it is ours.
        return {0700, 0755};
    case FileMode::published:
        return {0600, 0644};
    }
    // Reached only for a value outside the enumerators; the narrowest mode is used then.
    return {0600, 0600};
}

int fsyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace

int writeAll(int fd, const QByteArray& bytes) {
    const char* rest = bytes.constData();
    auto left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, rest, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A short write advances past the bytes taken and writes the rest: of 100 bytes with 60
        // written, 40 go to the next call.
        rest += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

int appendToFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    int opened = -1;
    do {
        opened =
            ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        return errno;
    }
    const UniqueFd fd(opened);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return errno;
    }
    // Anything else that opened, such as a device or a FIFO with a reader, is refused before any
    // byte goes to it.
    if (!S_ISREG(info.st_mode)) {
        return EINVAL;
    }
    return writeAll(fd.get(), bytes);
}

QString ReplaceFileError::description() const {
    switch (step) {
    case Step::create:
        return QStringLiteral("could not create ") + temporary + QStringLiteral(": ") +
               errnoText(errorNumber);
    case Step::write:
        return QStringLiteral("could not write ") + temporary + QStringLiteral(": ") +
               errnoText(errorNumber);
    case Step::rename:
        return QStringLiteral("could not rename ") + temporary + QStringLiteral(" to ") + path +
               QStringLiteral(": ") + errnoText(errorNumber);
    }
    return {};
}

std::expected<void, ReplaceFileError> replaceFile(const QString& path, const QByteArray& contents,
                                                  FileMode mode) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // Example: /a/s gets the temporary /a/.s.tmp-<UUID in upper case>, in the same folder so that
    // the rename stays within one file system.
    const QString temporary = folder + QStringLiteral("/.") + target.fileName() +
                              QStringLiteral(".tmp-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // errno is read as an argument before the unlink in the body could change it, and only a
    // temporary this call created is unlinked.
    const auto fail = [&](ReplaceFileError::Step step, int errorNumber, bool created) {
        if (created) {
            ::unlink(temporaryName.constData());
        }
        return std::unexpected(ReplaceFileError{step, temporary, path, errorNumber});
    };

    const Modes modes = modesFor(mode);
    UniqueFd fd(
        ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modes.created));
    if (!fd.isValid()) {
        return fail(ReplaceFileError::Step::create, errno, false);
    }
    // The exact mode is set on the descriptor right after creation, before any contents are
    // written.
    if (modes.exact && ::fchmod(fd.get(), *modes.exact) != 0) {
        return fail(ReplaceFileError::Step::create, errno, true);
    }
    if (const int error = writeAll(fd.get(), contents); error != 0) {
        return fail(ReplaceFileError::Step::write, error, true);
    }
    // The contents reach the disk before the rename makes them visible, so a crash never leaves
    // the path naming a partly written file.
    if (const int error = fsyncRetrying(fd.get()); error != 0) {
        return fail(ReplaceFileError::Step::write, error, true);
    }
    fd.reset();

    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        return fail(ReplaceFileError::Step::rename, errno, true);
    }

    // The new file is in place whatever happens here: a folder that cannot be flushed only leaves
    // the rename less certain to survive a power loss, which no caller could act on.
    const UniqueFd directory(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.isValid()) {
        (void)fsyncRetrying(directory.get());
    }
    return {};
}

} // namespace wyndlark::runtime::posix
