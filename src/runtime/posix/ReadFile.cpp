/*
 * Opens and reads files through raw descriptors, retrying calls that a signal interrupted.
 * openRegularFile opens without waiting and checks the type on the open descriptor.
 * readRegularFile then reads through that descriptor to the end under a byte limit, and readFile
 * flattens the structured ReadFileError into a bare error number.
 */
#include "runtime/posix/ReadFile.h"

#include "runtime/posix/ErrnoText.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::runtime::posix {

std::expected<UniqueFd, int> openForReading(const QByteArray& path, int extraFlags) {
    int opened = -1;
    do {
        opened = ::open(path.constData(), O_RDONLY | O_CLOEXEC | extraFlags);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        return std::unexpected(errno);
    }
    return UniqueFd(opened);
}

std::expected<QByteArray, int> readToEnd(int fd, qint64 limit) {
    QByteArray contents;
    std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got > 0) {
            contents.append(buffer.data(), got);
            // The limit is checked after each append, so up to one buffer beyond it is read before
            // EFBIG: with limit 10, a first read of 16 bytes fails at once.
            if (contents.size() > limit) {
                return std::unexpected(EFBIG);
            }
        } else if (got == 0) {
            return contents;
        } else if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
}

bool ReadFileError::isMissing() const {
    return step == Step::open && errorNumber == ENOENT;
}

QString ReadFileError::description() const {
    switch (step) {
    case Step::open:
        return QStringLiteral("could not open ") + path + QStringLiteral(": ") +
               errnoText(errorNumber);
    case Step::type:
        break;
    case Step::read:
        return QStringLiteral("could not read ") + path + QStringLiteral(": ") +
               errnoText(errorNumber);
    }
    // Step::type leaves the switch and gets the one message that needs no error number.
    return path + QStringLiteral(" is not a regular file");
}

std::expected<UniqueFd, ReadFileError> openRegularFile(const QString& path, int extraFlags) {
    auto fd = openForReading(QFile::encodeName(path), O_NONBLOCK | extraFlags);
    if (!fd) {
        return std::unexpected(ReadFileError{ReadFileError::Step::open, path, fd.error()});
    }
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) {
        // A failed fstat on the fresh descriptor is reported as a failure of the open step.
        return std::unexpected(ReadFileError{ReadFileError::Step::open, path, errno});
    }
    if (!S_ISREG(info.st_mode)) {
        // The descriptor is closed here, as the expected holding it goes out of scope.
        return std::unexpected(ReadFileError{ReadFileError::Step::type, path, 0});
    }
    return std::move(*fd);
}

std::expected<QByteArray, ReadFileError> readRegularFile(const QString& path, qint64 limit,
                                                         int extraFlags) {
    const auto fd = openRegularFile(path, extraFlags);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    auto contents = readToEnd(fd->get(), limit);
    if (!contents) {
        return std::unexpected(ReadFileError{ReadFileError::Step::read, path, contents.error()});
    }
    return std::move(*contents);
}

std::expected<QByteArray, int> readFile(const QByteArray& path, int extraFlags) {
    // The byte path is decoded to a QString and encoded again inside, and no size limit applies.
    auto contents =
        readRegularFile(QFile::decodeName(path), std::numeric_limits<qint64>::max(), extraFlags);
    if (!contents) {
        // Step::type carries error number 0, so it is given EINVAL to stay a failure a caller can
        // tell apart.
        return std::unexpected(contents.error().step == ReadFileError::Step::type
                                   ? EINVAL
                                   : contents.error().errorNumber);
    }
    return std::move(*contents);
}

} // namespace wyndlark::runtime::posix
