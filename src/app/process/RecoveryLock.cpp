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

namespace wyndlark {

namespace {

// One attempt: the handle, or the error number of the open or of the flock.
struct Attempt {
    std::optional<RecoveryLockHandle> handle;
    int openError = 0;
    int lockError = 0;
};

Attempt attempt(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Attempt{std::nullopt, errno, 0};
    }
    UniqueFd owned(fd);
    if (auto problem = OwnerOnly::tighten(owned.get(), path, 0600)) {
        OwnerOnly::reportOnce(*problem);
    }
    if (::flock(owned.get(), LOCK_EX | LOCK_NB) == 0) {
        return Attempt{RecoveryLockHandle(owned.release()), 0, 0};
    }
    // The descriptor closes here: nothing is kept between attempts.
    return Attempt{std::nullopt, 0, errno};
}

} // namespace

RecoveryLock RecoveryLock::standard(const Paths& paths) {
    return RecoveryLock{Store(paths).location(QString::fromLatin1(Store::recoveryLockFileName))};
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
        if (result.openError != 0) {
            co_return std::unexpected(RecoveryLockError::open(path, result.openError));
        }
        if (result.lockError != EWOULDBLOCK) {
            co_return std::unexpected(RecoveryLockError::lock(path, result.lockError));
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
