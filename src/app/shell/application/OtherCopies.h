#pragma once

#include "platform/FileIdentity.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace wyndlark {

// Other copies of the application on one application-support folder, found in the kernel's
// process table: what still keeps a second copy away from a session when the single-copy lock
// cannot be had. A process is such a copy when it belongs to this user (real and effective), runs
// the very executable file this process runs, runs it as the application (its first argument
// names no command mode) and uses the same application-support folder by its own environment and
// current folder. Every fact of one process is read through one handle on its entry in the table,
// so a pid reused during the read never mixes two processes.
class OtherCopies {
public:
    // What the table says of one process.
    struct Process {
        qint32 pid = 0;
        // The start, in clock ticks after boot.
        std::uint64_t startTicks = 0;
        uid_t realUser = 0;
        uid_t effectiveUser = 0;
        // The file it runs; absent when it runs none any more (a zombie).
        std::optional<platform::FileIdentity> executable;
        // After the executable's own name.
        QStringList arguments;
        QProcessEnvironment environment;
        QString currentFolder;
    };

    OtherCopies() = delete;

    // Whether `other` is a copy of the application that `self` runs on `appSupport` and came
    // first: it started earlier, or in the same clock tick with a lower pid. Of two copies
    // launched together only the later one gives way, so one of them always runs.
    [[nodiscard]] static bool isEarlierCopy(const Process& other, const Process& self,
                                            const QString& appSupport);

    // The pids of the earlier copies that run on `appSupport` now, in ascending order; absent when
    // this process or the table cannot be read.
    [[nodiscard]] static std::optional<std::vector<qint32>>
    earlierThanThisOne(const QString& appSupport);

    // The process `pid` as the table shows it now; absent when it has gone or cannot be read.
    [[nodiscard]] static std::optional<Process> read(qint32 pid);
};

} // namespace wyndlark
