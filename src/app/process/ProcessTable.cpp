#include "app/process/ProcessTable.h"
#include "runtime/posix/ErrnoText.h"

#include "app/process/ProcStat.h"
#include "app/process/SignalProcessControl.h"
#include "app/state/OwnerOnlyError.h"
#include "runtime/Log.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>

namespace wyndlark {

std::vector<ProcessEntry> ProcessTable::snapshot() {
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) {
        Log::error(QStringLiteral("sysctl KERN_PROC_ALL failed: ") +
                   runtime::posix::errnoText(errno));
        return {};
    }
    std::vector<qint32> pids;
    while (const dirent* entry = ::readdir(proc.get())) {
        bool numeric = false;
        const qint32 pid = QByteArray(entry->d_name).toInt(&numeric);
        if (numeric && pid > 0) {
            pids.push_back(pid);
        }
    }
    std::sort(pids.begin(), pids.end());

    const QString boot = SignalProcessControl::bootSession();
    std::vector<ProcessEntry> table;
    table.reserve(pids.size());
    for (const qint32 pid : pids) {
        const auto stat = ProcStat::read(pid);
        if (!stat) {
            continue;
        }
        table.push_back(ProcessEntry{stat->pid, stat->ppid, stat->identity(boot), stat->isStopped(),
                                     stat->name});
    }
    return table;
}

} // namespace wyndlark
