/*
 * Builds each kind of recovery-lock failure through a named factory that sets only the fields that
 * kind uses. The others keep a time-out and error number of 0 and empty texts. description renders
 * the kind as one line.
 */
#include "app/process/RecoveryLockError.h"

#include "runtime/Text.h"
#include "runtime/posix/ErrnoText.h"

#include <utility>

namespace wyndlark {

RecoveryLockError::RecoveryLockError(Kind kind, QString path, runtime::Seconds timeout,
                                     std::int32_t errorNumber, QString standing, QString why)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_timeout(timeout)
    , m_errorNumber(errorNumber)
    , m_standing(std::move(standing))
    , m_why(std::move(why)) {}

RecoveryLockError RecoveryLockError::busy(QString path, runtime::Seconds timeout) {
    return RecoveryLockError(Kind::busy, std::move(path), timeout, 0);
}

RecoveryLockError RecoveryLockError::open(QString path, std::int32_t errorNumber) {
    return RecoveryLockError(Kind::open, std::move(path), runtime::Seconds(0), errorNumber);
}

RecoveryLockError RecoveryLockError::lock(QString path, std::int32_t errorNumber) {
    return RecoveryLockError(Kind::lock, std::move(path), runtime::Seconds(0), errorNumber);
}

RecoveryLockError RecoveryLockError::notALock(QString path, QString standing, QString why) {
    return RecoveryLockError(Kind::notALock, std::move(path), runtime::Seconds(0), 0,
                             std::move(standing), std::move(why));
}

RecoveryLockError RecoveryLockError::cancelled(QString path) {
    return RecoveryLockError(Kind::cancelled, std::move(path), runtime::Seconds(0), 0);
}

QString RecoveryLockError::description() const {
    switch (m_kind) {
    case Kind::busy:
        // The time-out is the one busy was given, so the text states how long this wait lasted.
        return QStringLiteral("recovery lock ") + m_path +
               QStringLiteral(" still held by another process after ") +
               text::truncated(m_timeout.count()) + QStringLiteral(" s (backstop running?)");
    case Kind::open:
        // open and lock both add the error number's text and differ only in their opening words.
        return QStringLiteral("could not open recovery lock ") + m_path + QStringLiteral(": ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::lock:
        return QStringLiteral("could not lock ") + m_path + QStringLiteral(": ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::notALock:
        // standing and why are appended as given: "a FIFO" with " again, after the last one was
        // moved aside" reads "recovery lock <path> is a FIFO again, after the last one was moved
        // aside".
        return QStringLiteral("recovery lock ") + m_path + QStringLiteral(" is ") + m_standing +
               m_why;
    case Kind::cancelled:
        return QStringLiteral("waiting for recovery lock ") + m_path +
               QStringLiteral(" was cancelled");
    }
    // Reached only for a kind value outside the enumeration, and then gives empty text.
    return {};
}

} // namespace wyndlark
