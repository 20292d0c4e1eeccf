#include "app/process/ProcStat.h"

#include "platform/KernelProcess.h"

namespace wyndlark {

namespace {

ProcStat fromRow(const platform::KernelProcess& row) {
    ProcStat stat;
    stat.pid = row.pid;
    stat.state = row.state;
    stat.ppid = row.ppid;
    stat.startTicks = row.startTicks;
    stat.name = QString::fromUtf8(row.command);
    return stat;
}

} // namespace

std::expected<ProcStat, int> ProcStat::read(qint32 pid) {
    const auto row = platform::KernelProcess::read(pid);
    if (!row) {
        return std::unexpected(row.error());
    }
    return fromRow(*row);
}

std::optional<ProcStat> ProcStat::parse(const QByteArray& text) {
    const auto row = platform::KernelProcess::parse(text);
    if (!row) {
        return std::nullopt;
    }
    return fromRow(*row);
}

ProcessIdentity ProcStat::identity(const QString& bootSession) const {
    return identityAt(startTicks, platform::KernelProcess::ticksPerSecond(), bootSession);
}

ProcessIdentity ProcStat::identityAt(std::uint64_t ticks, std::uint64_t ticksPerSecond,
                                     const QString& bootSession) {
    ProcessIdentity identity;
    identity.startedAt = static_cast<qint64>(ticks / ticksPerSecond);
    identity.startedAtMicros =
        static_cast<qint32>((ticks % ticksPerSecond) * 1000000u / ticksPerSecond);
    identity.bootSession = bootSession;
    return identity;
}

} // namespace wyndlark
