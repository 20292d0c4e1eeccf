#include "app/state/OwnerOnly.h"

#include "runtime/posix/ReplaceFile.h"

#include "runtime/Log.h"
#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wyndlark {

namespace {

constexpr std::uint16_t kDirectoryMode = 0700;
constexpr std::uint16_t kFileMode = 0600;

// A set of paths shared by every thread of the process; never emptied.
class PathSet {
public:
    // True when the path was not in the set before.
    bool insert(const QString& path) {
        std::lock_guard lock(m_mutex);
        return m_paths.insert(path).second;
    }

private:
    std::mutex m_mutex;
    std::set<QString> m_paths;
};

// Paths whose problem reportOnce has already logged.
PathSet& reported() {
    static PathSet set;
    return set;
}

// Log paths already found to be symbolic links.
PathSet& symlinkedLogs() {
    static PathSet set;
    return set;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

std::optional<OwnerOnlyError> writeAll(int fd, const QByteArray& bytes, const QString& path) {
    if (const int error = runtime::posix::writeAll(fd, bytes); error != 0) {
        return OwnerOnlyError::write(path, error);
    }
    return std::nullopt;
}

// Follows a symbolic link on purpose: a linked log is written through, only never rotated. Opens
// without blocking and then insists on a regular file, so a FIFO (or a link to one) planted at
// the path can neither hang the caller in the open nor take its lines.
std::expected<UniqueFd, OwnerOnlyError> openForAppend(const QString& path) {
    UniqueFd fd(::open(encoded(path).constData(),
                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, kFileMode));
    if (!fd.isValid()) {
        return std::unexpected(OwnerOnlyError::open(path, errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return std::unexpected(OwnerOnlyError::open(path, errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(OwnerOnlyError::notRegularFile(path));
    }
    return fd;
}

std::uint64_t sizeOf(const struct stat& status) {
    return status.st_size < 0 ? 0 : static_cast<std::uint64_t>(status.st_size);
}

struct Rotation {
    enum class Outcome {
        // The path no longer names the open file: the caller must reopen it.
        rotated,
        unchanged,
        failed,
    };
    Outcome outcome;
    std::optional<OwnerOnlyError> problem;
};

// Moves the log aside when it is still the open file and still over the cap. Rotators in other
// processes are serialised by the exclusive flock on the log and the device/inode re-check, so two
// of them never rename twice.
Rotation rotate(int fd, const QString& path, std::uint64_t maxBytes) {
    const auto failed = [&](int errorNumber) {
        return Rotation{Rotation::Outcome::failed, OwnerOnlyError::rotate(path, errorNumber)};
    };
    if (::flock(fd, LOCK_EX) != 0) {
        return failed(errno);
    }
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); }
    } unlock{fd};

    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        return failed(errno);
    }
    const QByteArray name = encoded(path);
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0) {
        if (errno == ENOENT) {
            return {Rotation::Outcome::rotated, std::nullopt};
        }
        return failed(errno);
    }
    if (S_ISLNK(named.st_mode)) {
        // Its target can grow without bound; say so once, then write through it quietly.
        if (symlinkedLogs().insert(path)) {
            return {Rotation::Outcome::failed, OwnerOnlyError::symlinkNotRotated(path)};
        }
        return {Rotation::Outcome::unchanged, std::nullopt};
    }
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        return {Rotation::Outcome::rotated, std::nullopt};
    }
    if (sizeOf(opened) <= maxBytes) {
        return {Rotation::Outcome::unchanged, std::nullopt};
    }
    const QByteArray older = encoded(path + QStringLiteral(".1"));
    if (::rename(name.constData(), older.constData()) != 0) {
        return failed(errno);
    }
    return {Rotation::Outcome::rotated, std::nullopt};
}

} // namespace

std::optional<OwnerOnlyError> OwnerOnly::tighten(const QString& path, std::uint16_t mask) {
    const QByteArray name = encoded(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || S_ISLNK(status.st_mode)) {
        return std::nullopt;
    }
    const mode_t bits = status.st_mode & 0777;
    if ((bits & ~mode_t{mask}) == 0) {
        return std::nullopt;
    }
    if (::chmod(name.constData(), bits & mask) != 0) {
        return OwnerOnlyError::chmod(path, errno);
    }
    return std::nullopt;
}

std::optional<OwnerOnlyError> OwnerOnly::tighten(int fd, const QString& path, std::uint16_t mask) {
    struct stat named {};
    if (::lstat(encoded(path).constData(), &named) == 0 && S_ISLNK(named.st_mode)) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    const mode_t bits = status.st_mode & 0777;
    if ((bits & ~mode_t{mask}) == 0) {
        return std::nullopt;
    }
    if (::fchmod(fd, bits & mask) != 0) {
        return OwnerOnlyError::chmod(path, errno);
    }
    return std::nullopt;
}

std::expected<void, OwnerOnlyError> OwnerOnly::makePath(const QString& directory, mode_t mode) {
    struct stat status {};
    if (::stat(encoded(directory).constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {};
    }
    // Each prefix in turn, so that a missing parent is created first. A prefix that exists as a
    // directory (or a link to one) is fine, also when another process just created it.
    qsizetype end = directory.startsWith(QLatin1Char('/')) ? 1 : 0;
    while (end <= directory.size()) {
        qsizetype slash = directory.indexOf(QLatin1Char('/'), end);
        if (slash < 0) {
            slash = directory.size();
        }
        const QString prefix = directory.left(slash);
        end = slash + 1;
        if (prefix.isEmpty() || prefix.endsWith(QLatin1Char('/'))) {
            continue;
        }
        const QByteArray name = encoded(prefix);
        if (::mkdir(name.constData(), mode) == 0) {
            continue;
        }
        const int mkdirError = errno;
        if (mkdirError == EEXIST && ::stat(name.constData(), &status) == 0 &&
            S_ISDIR(status.st_mode)) {
            continue;
        }
        return std::unexpected(OwnerOnlyError::createDirectory(prefix, mkdirError));
    }
    return {};
}

std::expected<std::optional<OwnerOnlyError>, OwnerOnlyError>
OwnerOnly::createDirectory(const QString& directory) {
    if (auto made = makePath(directory, kDirectoryMode); !made) {
        return std::unexpected(made.error());
    }
    return tighten(directory, kDirectoryMode);
}

std::expected<void, OwnerOnlyError> OwnerOnly::appendToLog(const QString& line, const QString& path,
                                                           std::uint64_t maxBytes) {
    std::vector<OwnerOnlyError> problems;
    auto directory = createDirectory(QFileInfo(path).path());
    if (!directory) {
        return std::unexpected(directory.error());
    }
    if (directory->has_value()) {
        problems.push_back(**directory);
    }

    // The descriptor is closed on every way out, the early returns with a problem included.
    auto opened = openForAppend(path);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    UniqueFd fd = std::move(*opened);
    if (auto problem = tighten(fd.get(), path, kFileMode)) {
        problems.push_back(*problem);
    }

    struct stat status {};
    if (::fstat(fd.get(), &status) == 0 && sizeOf(status) > maxBytes) {
        Rotation rotation = rotate(fd.get(), path, maxBytes);
        switch (rotation.outcome) {
        case Rotation::Outcome::rotated:
            fd.reset();
            opened = openForAppend(path);
            if (!opened) {
                return std::unexpected(opened.error());
            }
            fd = std::move(*opened);
            if (auto problem = tighten(fd.get(), path, kFileMode)) {
                problems.push_back(*problem);
            }
            break;
        case Rotation::Outcome::failed:
            problems.push_back(*rotation.problem);
            break;
        case Rotation::Outcome::unchanged:
            break;
        }
    }

    if (auto failure = writeAll(fd.get(), line.toUtf8(), path)) {
        return std::unexpected(*failure);
    }
    if (!problems.empty()) {
        return std::unexpected(problems.front());
    }
    return {};
}

void OwnerOnly::reportOnce(const OwnerOnlyError& problem) {
    if (reported().insert(problem.path())) {
        Log::error(problem.description());
    }
}

} // namespace wyndlark
