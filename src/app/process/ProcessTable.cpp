/*
 * Snapshots the process table. It lists /proc, keeps the positive numeric names as pids and reads
 * each pid's stat entry into a ProcessEntry under one shared boot session.
 */
#include "app/process/ProcessTable.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/FolderEntries.h"

#include "app/process/ProcStat.h"
#include "app/process/SignalProcessControl.h"
#include "app/state/OwnerOnlyError.h"
#include "runtime/Log.h"

#include <algorithm>
#include <fcntl.h>

namespace wyndlark {

std::vector<ProcessEntry> ProcessTable::snapshot() {
    auto proc = runtime::posix::FolderEntries::open(AT_FDCWD, "/proc");
    // An open failure is carried into names, so one check covers both failures and the table comes
    // back empty.
    const auto names = proc ? proc->names() : std::unexpected(proc.error());
    if (!names) {
        Log::error(QStringLiteral("sysctl KERN_PROC_ALL failed: ") +
                   runtime::posix::errnoText(names.error()));
        return {};
    }
    std::vector<qint32> pids;
    for (const QByteArray& name : *names) {
        bool numeric = false;
        const qint32 pid = name.toInt(&numeric);
        if (numeric && pid > 0) {
            pids.push_back(pid);
        }
    }
    // Directory order is not sorted, so the pids are sorted to give the ascending order that
    // snapshot promises.
    std::sort(pids.begin(), pids.end());

    const QString boot = SignalProcessControl::bootSession();
    std::vector<ProcessEntry> table;
    table.reserve(pids.size());
    for (const qint32 pid : pids) {
        const auto stat = ProcStat::read(pid);
        // The process may have ended since the listing; it is left out.
        if (!stat) {
            continue;
        }
        table.push_back(ProcessEntry{stat->pid, stat->ppid, stat->identity(boot), stat->isStopped(),
                                     stat->name});
    }
    return table;
}

} // namespace wyndlark
