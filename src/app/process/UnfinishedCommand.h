#pragma once

#include "app/state/ProcessIdentity.h"
#include "runtime/Completion.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace wyndlark {

// A command left running past its grace, shared between the runner that still watches it and
// the caller that must wait for it: the caller learns from it when the child finally exits and
// with which status. Main thread only.
class UnfinishedCommand {
public:
    UnfinishedCommand(QString exe, QStringList args, qint32 pid,
                      std::optional<ProcessIdentity> identity);
    UnfinishedCommand(const UnfinishedCommand&) = delete;
    UnfinishedCommand& operator=(const UnfinishedCommand&) = delete;

    [[nodiscard]] const QString& exe() const { return m_exe; }
    [[nodiscard]] const QStringList& args() const { return m_args; }
    [[nodiscard]] qint32 pid() const { return m_pid; }
    // Absent when the process table could not be read.
    [[nodiscard]] const std::optional<ProcessIdentity>& identity() const { return m_identity; }

    // The exit status (or the signal number), absent while it runs.
    [[nodiscard]] const std::optional<std::int32_t>& status() const { return m_status; }

    // Returns once the child has exited, at once if it already has.
    [[nodiscard]] QCoro::Task<void> waitUntilExit();

    // Records the exit and resumes every waiter; only the first call counts.
    void markExited(std::int32_t status);

    // `exe args` (pid N), the command between back-quotes.
    [[nodiscard]] QString description() const;

private:
    const QString m_exe;
    const QStringList m_args;
    const qint32 m_pid;
    const std::optional<ProcessIdentity> m_identity;

    std::optional<std::int32_t> m_status;
    runtime::Completion<void> m_exited;
};

} // namespace wyndlark
