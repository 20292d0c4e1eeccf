#include "app/state/LockFile.h"

#include "app/state/OwnerOnly.h"
#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/FileTypeText.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {

namespace {

// What stands at a lock's name when it is not our own regular file; nothing when it is.
std::optional<QString> notOurLock(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return runtime::posix::fileTypeText(status.st_mode);
    }
    if (status.st_uid != ::geteuid()) {
        return QStringLiteral("a file of another user");
    }
    return std::nullopt;
}

// `create`: whether a free name gets a fresh file. Without it a free name is an Opened with
// nothing in it.
LockFile::Opened look(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    // Looked at before the open, so that nothing but a file is ever opened as the lock.
    struct stat named {};
    if (::lstat(name.constData(), &named) == 0) {
        if (auto what = notOurLock(named)) {
            return {{}, std::move(what), 0, ""};
        }
    } else if (errno != ENOENT) {
        return {{}, std::nullopt, errno, "look at"};
    } else if (!create) {
        return {};
    }
    // Never through a link, which could make its target or change its mode; without waiting, so
    // a FIFO put there after the look cannot hold the open.
    int fd = -1;
    do {
        fd = ::open(name.constData(),
                    O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (::lstat(name.constData(), &named) == 0) {
            if (auto what = notOurLock(named)) {
                return {{}, std::move(what), 0, ""};
            }
            if (error == EACCES || error == EPERM) {
                return {{},
                        QStringLiteral("a file this user cannot open (") +
                            runtime::posix::errnoText(error) + QLatin1Char(')'),
                        0,
                        ""};
            }
        } else if (errno == ENOENT && !create) {
            return {};
        }
        return {{}, std::nullopt, error, "open"};
    }
    UniqueFd owned(fd);
    struct stat opened {};
    if (::fstat(owned.get(), &opened) != 0) {
        return {{}, std::nullopt, errno, "look at"};
    }
    if (auto what = notOurLock(opened)) {
        return {{}, std::move(what), 0, ""};
    }
    if (auto problem = OwnerOnly::tighten(owned.get(), path, 0600)) {
        OwnerOnly::reportOnce(*problem);
    }
    return {std::move(owned), std::nullopt, 0, ""};
}

} // namespace

LockFile::Opened LockFile::open(const QString& path) {
    return look(path, true);
}

std::expected<std::optional<QString>, QString> LockFile::moveAside(const QString& path,
                                                                   runtime::WallTime now) {
    const QFileInfo named(path);
    const QString folder = named.absolutePath();
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::unexpected(QStringLiteral("could not open ") + folder + QStringLiteral(": ") +
                               runtime::posix::errnoText(errno));
    }
    const UniqueFd movers(fd);
    // Held only by another mover between its look and its rename.
    int locked = -1;
    do {
        locked = ::flock(movers.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        return std::unexpected(QStringLiteral("could not lock ") + folder + QStringLiteral(": ") +
                               runtime::posix::errnoText(errno));
    }
    // Creating nothing: a free name stays free, and our own file is opened only to be let go.
    const Opened again = look(path, false);
    if (!again.standing) {
        return std::nullopt;
    }
    Paths where;
    where.appSupport = folder;
    const auto moved = Store(where).moveAsideUnreadable(named.fileName(), now);
    if (!moved) {
        return std::unexpected(moved.error().description());
    }
    return *moved;
}

} // namespace wyndlark
