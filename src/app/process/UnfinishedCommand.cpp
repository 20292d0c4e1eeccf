#include "app/process/UnfinishedCommand.h"

#include "runtime/MainThread.h"

namespace wyndlark {

UnfinishedCommand::UnfinishedCommand(QString exe, QStringList args, qint32 pid,
                                     std::optional<ProcessIdentity> identity)
    : m_exe(std::move(exe))
    , m_args(std::move(args))
    , m_pid(pid)
    , m_identity(std::move(identity)) {}

QCoro::Task<void> UnfinishedCommand::waitUntilExit() {
    runtime::assertMainThread();
    if (m_status) {
        co_return;
    }
    // A copy: the completion's state outlives this object should the caller drop it meanwhile.
    const runtime::Completion<void> exited = m_exited;
    auto waiting = exited.wait();
    co_await waiting;
}

void UnfinishedCommand::markExited(std::int32_t status) {
    runtime::assertMainThread();
    if (m_status) {
        return;
    }
    m_status = status;
    // A copy: a waiter that resumes may drop the last reference to this object.
    const runtime::Completion<void> exited = m_exited;
    exited.set();
}

QString UnfinishedCommand::description() const {
    QString command = m_exe;
    if (!m_args.isEmpty()) {
        command += QLatin1Char(' ') + m_args.join(QLatin1Char(' '));
    }
    return QLatin1Char('`') + command + QStringLiteral("` (pid ") + QString::number(m_pid) +
           QLatin1Char(')');
}

} // namespace wyndlark
