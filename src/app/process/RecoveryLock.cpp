#include "app/process/RecoveryLock.h"

#include "app/state/LockFile.h"
#include "app/state/Paths.h"
#include "app/state/Store.h"
#include "runtime/Log.h"
#include "runtime/Sleep.h"

#include <cerrno>
#include <optional>
#include <sys/file.h>

namespace wyndlark {

namespace {

// One attempt: the handle, or what stands at the path instead, or why there is none; none of
// them when another holder has the lock.
struct Attempt {
    std::optional<RecoveryLockHandle> handle;
    std::optional<QString> standing;
    std::optional<RecoveryLockError> error;
};

Attempt attempt(const QString& path) {
    LockFile::Opened opened = LockFile::open(path);
    if (opened.standing) {
        return Attempt{std::nullopt, std::move(opened.standing), std::nullopt};
    }
    if (!opened.fd.isValid()) {
        return Attempt{std::nullopt, std::nullopt, RecoveryLockError::open(path, opened.error)};
    }
    if (::flock(opened.fd.get(), LOCK_EX | LOCK_NB) == 0) {
        return Attempt{RecoveryLockHandle(opened.fd.release()), std::nullopt, std::nullopt};
    }
    const int error = errno;
    // The descriptor closes here: nothing is kept between attempts.
    if (error == EWOULDBLOCK) {
        return Attempt{};
    }
    return Attempt{std::nullopt, std::nullopt, RecoveryLockError::lock(path, error)};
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
    bool movedAside = false;
    for (;;) {
        Attempt result = attempt(path);
        if (result.handle) {
            co_return Held(std::move(*result.handle));
        }
        if (result.error) {
            co_return std::unexpected(std::move(*result.error));
        }
        if (result.standing) {
            // Once: something put back at once is not raced for.
            if (movedAside) {
                co_return std::unexpected(RecoveryLockError::notALock(
                    path, *result.standing,
                    QStringLiteral(" again, after the last one was moved aside")));
            }
            const auto moved = LockFile::moveAside(path, clock.now());
            if (!moved) {
                co_return std::unexpected(RecoveryLockError::notALock(
                    path, *result.standing,
                    QStringLiteral(" and could not be moved aside: ") + moved.error()));
            }
            if (*moved) {
                Log::error(QStringLiteral("recovery lock: ") + path + QStringLiteral(" is ") +
                           *result.standing + QStringLiteral(", not a lock; moved to ") + **moved);
                movedAside = true;
                continue;
            }
            // Another process moved it first and may hold a fresh lock by now: waited for as
            // any holder is.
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
