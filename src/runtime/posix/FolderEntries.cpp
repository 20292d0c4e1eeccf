#include "runtime/posix/FolderEntries.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace wyndlark::runtime::posix {

namespace {

// Enough for a few hundred names per call; a larger folder takes more calls.
constexpr std::size_t kBufferSize = 32 * 1024;

} // namespace

std::expected<FolderEntries, int> FolderEntries::open(int at, const QByteArray& path,
                                                      int extraFlags) {
    int opened = -1;
    do {
        opened = ::openat(at, path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        return std::unexpected(errno);
    }
    return FolderEntries(UniqueFd(opened));
}

std::expected<std::vector<QByteArray>, int> FolderEntries::names() {
    if (::lseek(m_fd.get(), 0, SEEK_SET) < 0) {
        return std::unexpected(errno);
    }
    std::vector<QByteArray> names;
    // The records are laid out as struct dirent64, each starting at an aligned offset; their
    // fields are copied out rather than read through a pointer into the buffer.
    alignas(dirent64) std::array<char, kBufferSize> buffer{};
    for (;;) {
        const ssize_t length = ::getdents64(m_fd.get(), buffer.data(), buffer.size());
        if (length < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        if (length == 0) {
            return names;
        }
        std::size_t offset = 0;
        while (offset < static_cast<std::size_t>(length)) {
            unsigned short recordLength = 0;
            std::memcpy(&recordLength, buffer.data() + offset + offsetof(dirent64, d_reclen),
                        sizeof recordLength);
            const char* name = buffer.data() + offset + offsetof(dirent64, d_name);
            const QByteArray entry(name, static_cast<qsizetype>(::strnlen(
                                             name, recordLength - offsetof(dirent64, d_name))));
            if (entry != "." && entry != "..") {
                names.push_back(entry);
            }
            offset += recordLength;
        }
    }
}

} // namespace wyndlark::runtime::posix
