#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <cstdint>

namespace wyndlark {

// Why the recovery lock was not acquired.
class RecoveryLockError {
public:
    enum class Kind {
        // Another holder kept it for the whole time-out.
        busy,
        open,
        lock,
        // Something that is not our own lock file (a link, a directory, a FIFO, a socket, a
        // device, a file of another user or one this user cannot open) stands at its path and
        // could not be moved aside, or stood there again after it was.
        notALock,
        // The caller cancelled the wait.
        cancelled,
    };

    [[nodiscard]] static RecoveryLockError busy(QString path, runtime::Seconds timeout);
    [[nodiscard]] static RecoveryLockError open(QString path, std::int32_t errorNumber);
    [[nodiscard]] static RecoveryLockError lock(QString path, std::int32_t errorNumber);
    // `standing`: what stands there ("a FIFO"); `why`: " and could not be moved aside: <reason>"
    // or " again, after the last one was moved aside".
    [[nodiscard]] static RecoveryLockError notALock(QString path, QString standing, QString why);
    [[nodiscard]] static RecoveryLockError cancelled(QString path);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& path() const { return m_path; }
    // The time-out waited, for busy; 0 otherwise.
    [[nodiscard]] runtime::Seconds timeout() const { return m_timeout; }
    // The system's error number, for open and lock; 0 otherwise.
    [[nodiscard]] std::int32_t errorNumber() const { return m_errorNumber; }
    // What stands at the path and why it is still there, for notALock; empty otherwise.
    [[nodiscard]] const QString& standing() const { return m_standing; }
    [[nodiscard]] const QString& why() const { return m_why; }
    [[nodiscard]] QString description() const;

    bool operator==(const RecoveryLockError&) const = default;

private:
    RecoveryLockError(Kind kind, QString path, runtime::Seconds timeout, std::int32_t errorNumber,
                      QString standing = {}, QString why = {});

    Kind m_kind;
    QString m_path;
    runtime::Seconds m_timeout;
    std::int32_t m_errorNumber;
    QString m_standing;
    QString m_why;
};

} // namespace wyndlark
