#include "app/process/ProcessTable.h"

#include "app/process/ProcStat.h"
#include "app/process/SignalProcessControl.h"

#include <QDir>
#include <algorithm>

namespace wyndlark {

std::vector<ProcessEntry> ProcessTable::snapshot() {
    std::vector<ProcessEntry> entries;
    const QStringList names =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const QString boot = SignalProcessControl::bootSession();
    for (const QString& name : names) {
        bool numeric = false;
        const qint32 pid = name.toInt(&numeric);
        if (!numeric || pid < 1) {
            continue;
        }
        const auto stat = ProcStat::read(pid);
        if (!stat) {
            continue;
        }
        entries.push_back(
            {stat->pid, stat->ppid, stat->identity(boot), stat->isStopped(), stat->name});
    }
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}

} // namespace wyndlark
