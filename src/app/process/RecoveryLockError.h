#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace wyndlark {

// Why the recovery lock was not acquired.
class RecoveryLockError {
public:
    enum class Kind {
        // Another holder kept it for the whole time-out.
        busy,
        open,
        lock,
        // Something that can never be the lock (a directory, a FIFO, a socket, a device) stands
        // at its path.
        notAFile,
        // The caller cancelled the wait.
        cancelled,
    };

    [[nodiscard]] static RecoveryLockError busy(QString path, runtime::Seconds timeout);
    [[nodiscard]] static RecoveryLockError open(QString path, std::int32_t errorNumber);
    [[nodiscard]] static RecoveryLockError lock(QString path, std::int32_t errorNumber);
    // `fileType`: the type bits of what stands there (st_mode & S_IFMT).
    [[nodiscard]] static RecoveryLockError notAFile(QString path, mode_t fileType);
    [[nodiscard]] static RecoveryLockError cancelled(QString path);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& path() const { return m_path; }
    // The time-out waited, for busy; 0 otherwise.
    [[nodiscard]] runtime::Seconds timeout() const { return m_timeout; }
    // The system's error number, for open and lock; 0 otherwise.
    [[nodiscard]] std::int32_t errorNumber() const { return m_errorNumber; }
    // The type bits of what stands at the path, for notAFile; 0 otherwise.
    [[nodiscard]] mode_t fileType() const { return m_fileType; }
    [[nodiscard]] QString description() const;

    bool operator==(const RecoveryLockError&) const = default;

private:
    RecoveryLockError(Kind kind, QString path, runtime::Seconds timeout, std::int32_t errorNumber,
                      mode_t fileType = 0);

    Kind m_kind;
    QString m_path;
    runtime::Seconds m_timeout;
    std::int32_t m_errorNumber;
    mode_t m_fileType;
};

} // namespace wyndlark
