#pragma once

#include "app/state/ProcessIdentity.h"
#include "runtime/Completion.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <mutex>
#include <optional>

namespace wyndlark {

// A command left running past its grace, shared between the runner that still watches it and
// the caller that must wait for it: the caller learns from it when the child finally exits and
// with which status.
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

    // The exit status (or the signal number), absent while it runs. Any thread.
    [[nodiscard]] std::optional<std::int32_t> status() const;

    // Returns once the child has exited, at once if it already has. Main thread.
    [[nodiscard]] QCoro::Task<void> waitUntilExit();

    // Records the exit and resumes every waiter on the main thread; only the first call counts.
    // Any thread.
    void markExited(std::int32_t status);

    // `exe args` (pid N), the command between back-quotes.
    [[nodiscard]] QString description() const;

private:
    const QString m_exe;
    const QStringList m_args;
    const qint32 m_pid;
    const std::optional<ProcessIdentity> m_identity;

    mutable std::mutex m_mutex;
    std::optional<std::int32_t> m_status;
    // Set on the main thread once the exit is known there.
    runtime::Completion<void> m_exited;
};

} // namespace wyndlark
