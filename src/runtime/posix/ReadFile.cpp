#include "runtime/posix/ReadFile.h"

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

std::expected<QByteArray, int> readFile(const QByteArray& path, int extraFlags) {
    const auto fd = openForReading(path, extraFlags | O_NONBLOCK);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    struct stat status {};
    if (::fstat(fd->get(), &status) != 0) {
        return std::unexpected(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(EINVAL);
    }
    return readToEnd(fd->get());
}

} // namespace wyndlark::runtime::posix
