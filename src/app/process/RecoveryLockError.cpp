#include "app/process/RecoveryLockError.h"

#include "runtime/Text.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/FileTypeText.h"

#include <utility>

namespace wyndlark {

RecoveryLockError::RecoveryLockError(Kind kind, QString path, runtime::Seconds timeout,
                                     std::int32_t errorNumber, mode_t fileType)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_timeout(timeout)
    , m_errorNumber(errorNumber)
    , m_fileType(fileType) {}

RecoveryLockError RecoveryLockError::busy(QString path, runtime::Seconds timeout) {
    return RecoveryLockError(Kind::busy, std::move(path), timeout, 0);
}

RecoveryLockError RecoveryLockError::open(QString path, std::int32_t errorNumber) {
    return RecoveryLockError(Kind::open, std::move(path), runtime::Seconds(0), errorNumber);
}

RecoveryLockError RecoveryLockError::lock(QString path, std::int32_t errorNumber) {
    return RecoveryLockError(Kind::lock, std::move(path), runtime::Seconds(0), errorNumber);
}

RecoveryLockError RecoveryLockError::notAFile(QString path, mode_t fileType) {
    return RecoveryLockError(Kind::notAFile, std::move(path), runtime::Seconds(0), 0, fileType);
}

RecoveryLockError RecoveryLockError::cancelled(QString path) {
    return RecoveryLockError(Kind::cancelled, std::move(path), runtime::Seconds(0), 0);
}

QString RecoveryLockError::description() const {
    switch (m_kind) {
    case Kind::busy:
        return QStringLiteral("recovery lock ") + m_path +
               QStringLiteral(" still held by another process after ") +
               text::truncated(m_timeout.count()) + QStringLiteral(" s (backstop running?)");
    case Kind::open:
        return QStringLiteral("could not open recovery lock ") + m_path + QStringLiteral(": ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::lock:
        return QStringLiteral("could not lock ") + m_path + QStringLiteral(": ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::notAFile:
        return QStringLiteral("recovery lock ") + m_path + QStringLiteral(" is ") +
               runtime::posix::fileTypeText(m_fileType) + QStringLiteral(", not a file");
    case Kind::cancelled:
        return QStringLiteral("waiting for recovery lock ") + m_path +
               QStringLiteral(" was cancelled");
    }
    return {};
}

} // namespace wyndlark
