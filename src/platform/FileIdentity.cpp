/*
 * Builds a FileIdentity from stat results, either by path with links followed or by an open
 * descriptor, and hashes it so identities can key unordered containers.
 */
#include "platform/FileIdentity.h"

#include <QFile>
#include <functional>

namespace wyndlark::platform {

FileIdentity FileIdentity::of(const struct stat& info) {
    // The change time becomes nanoseconds: 5 s and 250 ns gives 5000000250, so two changes within
    // one second still differ.
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return of(info);
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return of(info);
}

// Starts from the inode, then folds in device, size and change time, each step mixing the running
// hash with shifted copies of itself.
std::size_t FileIdentity::Hash::operator()(const FileIdentity& identity) const noexcept {
    std::size_t hash = std::hash<std::uint64_t>{}(identity.inode);
    const auto mix = [&hash](std::uint64_t value) {
        hash ^=
            std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    };
    mix(identity.device);
    mix(static_cast<std::uint64_t>(identity.size));
    mix(static_cast<std::uint64_t>(identity.changed));
    return hash;
}

} // namespace wyndlark::platform
