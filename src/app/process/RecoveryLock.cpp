#include "app/process/RecoveryLock.h"

#include "app/state/Store.h"

#include "app/state/OwnerOnly.h"
#include "app/state/Paths.h"
#include "runtime/Sleep.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace wyndlark {

namespace {

// The type of what stands at the path when it is something other than a file; 0 when the path
// is free or holds a file, and when it cannot be looked at (the open then says why).
mode_t obstacleAt(const QByteArray& encoded) {
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0 || S_ISREG(status.st_mode)) {
        return 0;
    }
    return status.st_mode & S_IFMT;
}

// One attempt: the handle, or why there is none; neither when another holder has the lock.
struct Attempt {
    std::optional<RecoveryLockHandle> handle;
    std::optional<RecoveryLockError> error;
};

Attempt attempt(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // Looked at before the open, so that nothing but a file is ever opened as the lock (opening
    // a device can do something). Opened for reading and writing, a FIFO put there after the
    // look does not hold the open; the descriptor's own type is checked once it is open.
    if (const mode_t standing = obstacleAt(encoded)) {
        return Attempt{std::nullopt, RecoveryLockError::notAFile(path, standing)};
    }
    int fd = -1;
    do {
        fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (const mode_t standing = obstacleAt(encoded)) {
            return Attempt{std::nullopt, RecoveryLockError::notAFile(path, standing)};
        }
        return Attempt{std::nullopt, RecoveryLockError::open(path, error)};
    }
    UniqueFd owned(fd);
    struct stat status {};
    if (::fstat(owned.get(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return Attempt{std::nullopt, RecoveryLockError::notAFile(path, status.st_mode & S_IFMT)};
    }
    if (auto problem = OwnerOnly::tighten(owned.get(), path, 0600)) {
        OwnerOnly::reportOnce(*problem);
    }
    if (::flock(owned.get(), LOCK_EX | LOCK_NB) == 0) {
        return Attempt{RecoveryLockHandle(owned.release()), std::nullopt};
    }
    const int error = errno;
    // The descriptor closes here: nothing is kept between attempts.
    if (error == EWOULDBLOCK) {
        return Attempt{};
    }
    return Attempt{std::nullopt, RecoveryLockError::lock(path, error)};
}

} // namespace

RecoveryLock RecoveryLock::standard(const Paths& paths) {
    return RecoveryLock{Store(paths).location(QString::fromLatin1(Store::recoveryLockFileName))};
}

std::optional<RecoveryLockError> RecoveryLock::obstacle() const {
    if (const mode_t standing = obstacleAt(QFile::encodeName(path))) {
        return RecoveryLockError::notAFile(path, standing);
    }
    return std::nullopt;
}

// A coroutine of its own with the path by value, so that it does not depend on the lock value
// that started it staying alive.
QCoro::Task<std::expected<RecoveryLock::Held, RecoveryLockError>>
RecoveryLock::acquireAt(QString path, runtime::Seconds timeout, runtime::Seconds pollEvery,
                        runtime::Clock& clock, runtime::CancellationToken cancel) {
    const runtime::MonoTime deadline = clock.monotonicNow() + timeout;
    for (;;) {
        Attempt result = attempt(path);
        if (result.handle) {
            co_return Held(std::move(*result.handle));
        }
        if (result.error) {
            co_return std::unexpected(std::move(*result.error));
        }
        if (!(clock.monotonicNow() < deadline)) {
            co_return std::unexpected(RecoveryLockError::busy(path, timeout));
        }
        // The attempt after this wait is made even when the wait ends past the deadline.
        auto wait = runtime::sleep(clock, pollEvery, cancel);
        const bool slept = co_await wait;
        if (!slept) {
            co_return std::unexpected(RecoveryLockError::cancelled(path));
        }
    }
}

QCoro::Task<std::expected<RecoveryLock::Held, RecoveryLockError>>
RecoveryLock::acquire(runtime::Seconds timeout, runtime::Seconds pollEvery, runtime::Clock& clock,
                      runtime::CancellationToken cancel) const {
    return acquireAt(path, timeout, pollEvery, clock, std::move(cancel));
}

} // namespace wyndlark
