/*
 * Finds and removes what interrupted installs left beside a bundle and in the staging folder,
 * keeping whatever a live owner still holds. A process counts as live only while /proc shows it
 * has not ended. A copy beside the bundle is kept while its installer runs, judged by the
 * executable at the pid in its name. A staged entry is kept while its stager runs, judged by pid
 * and start ticks from stagingName(), or while a running installer's "--update" argument points at
 * or into it. That argument scan happens at most once per sweep, and only when some stager is
 * gone.
 */
#include "platform/UpdateLeftovers.h"

#include "platform/KernelProcess.h"
#include "platform/ProcessExecutable.h"
#include "runtime/posix/RemoveTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <optional>
#include <unistd.h>

namespace wyndlark::platform {

namespace {

const QString kIncoming = QStringLiteral(".incoming-");

// Its row, while the process has not ended (a zombie has).
std::optional<KernelProcess> running(pid_t pid) {
    const auto process = KernelProcess::read(pid);
    // 'Z' is a zombie and 'X' a dead process. A row that cannot be read, because the pid is gone,
    // also counts as not running.
    if (!process || process->state == 'Z' || process->state == 'X') {
        return std::nullopt;
    }
    return *process;
}

// The path the kernel names for a process that runs `path`: links resolved.
QString resolved(const QString& path) {
    // canonicalFilePath is empty when nothing exists at the path, so a missing installer still
    // yields a cleaned absolute path to compare with.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

bool isInstaller(pid_t pid, const QString& installer) {
    if (!running(pid)) {
        return false;
    }
    // The paths must match exactly, so `installer` must already be resolved. A reused pid that
    // runs other code is not taken for the installer.
    const auto executable = ProcessExecutable::of(pid);
    return executable && executable->path == installer;
}

// What the running installers were handed to install (their "--update" arguments).
QStringList handedToInstallers(const QString& installer) {
    QStringList updates;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || !isInstaller(pid, installer)) {
            continue;
        }
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (!cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        // /proc cmdline separates arguments with NUL and ends with one, so
        // "inst\0--update\0/s/x\0" splits into "inst", "--update", "/s/x" and "". The i + 1 bound
        // keeps each flag's value in range.
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments.at(i) == "--update") {
                updates << QDir::cleanPath(
                    QFileInfo(QFile::decodeName(arguments.at(i + 1))).absoluteFilePath());
            }
        }
    }
    return updates;
}

// A staging folder named by stagingName() belongs to the process that staged it while it runs.
bool stagerRuns(const QString& name) {
    // "1234.98765.<uuid>" gives pid 1234 and start 98765. A name without exactly three
    // dot-separated parts, or with non-numeric parts, has no owner and is swept.
    const QStringList parts = name.split(u'.');
    bool pidRead = false;
    bool startRead = false;
    const pid_t pid = parts.size() == 3 ? parts.at(0).toInt(&pidRead) : 0;
    const std::uint64_t start = parts.size() == 3 ? parts.at(1).toULongLong(&startRead) : 0;
    if (!pidRead || !startRead) {
        return false;
    }
    // The calling process always owns its own folders, even when stagingName recorded start ticks
    // of 0.
    if (pid == ::getpid()) {
        return true;
    }
    const auto process = running(pid);
    // When the pid has been reused, the start ticks differ and the folder is no longer owned.
    return process && process->startTicks == start;
}

} // namespace

QString UpdateLeftovers::stagingName() {
    // Start ticks of 0 mean the own row could not be read; another process then never matches, and
    // only the getpid check keeps the folder.
    const auto self = KernelProcess::read(::getpid());
    return QString::number(::getpid()) + u'.' + QString::number(self ? self->startTicks : 0) +
           u'.' + QUuid::createUuid().toString(QUuid::Id128);
}

void UpdateLeftovers::sweep(const QString& bundle, const QString& stagingFolder,
                            const QString& installer) {
    // Resolved once, so it compares with the link-free path ProcessExecutable reports.
    const QString installerPath = resolved(installer);

    const QFileInfo target(bundle);
    // For bundle /Apps/Foo.app the prefix is ".Foo.app.incoming-", and ".Foo.app.incoming-4321"
    // belongs to pid 4321.
    const QString prefix = u'.' + target.fileName() + kIncoming;
    const QDir beside(target.absolutePath());
    for (const QString& name :
         beside.entryList({prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System)) {
        bool number = false;
        const pid_t pid = name.mid(prefix.size()).toInt(&number);
        // A suffix that is not a positive whole number, such as "x" or "12a", leaves the entry
        // alone, as does an installer that still runs.
        if (!number || pid <= 0 || isInstaller(pid, installerPath)) {
            continue;
        }
        runtime::posix::removeTree(beside.filePath(name));
    }

    const QDir staging(stagingFolder);
    std::optional<QStringList> handed;
    for (const QString& name :
         staging.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (stagerRuns(name)) {
            continue;
        }
        // Scanning every process is costly, so it happens only once a staged entry lacks a live
        // stager.
        if (!handed) {
            handed = handedToInstallers(installerPath);
        }
        const QString path = QDir::cleanPath(staging.absoluteFilePath(name));
        // An entry is held when an installer was handed it or something inside it. Handed
        // /s/abc/Foo.zip holds /s/abc, and the added '/' keeps /s/ab from matching.
        const bool held = std::any_of(handed->begin(), handed->end(), [&](const QString& update) {
            return update == path || update.startsWith(path + u'/');
        });
        if (!held) {
            runtime::posix::removeTree(staging.filePath(name));
        }
    }
}

} // namespace wyndlark::platform
