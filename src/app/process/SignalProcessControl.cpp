/*
 * Sends a signal only once the process table proves that a pid still names the recorded process:
 * same start, same boot session and, for a stop, the expected parent. suspend gates each entry
 * through isSuspendable before SIGSTOP. resume and cancelStops share continueProven and differ
 * only in whether a running process is skipped. Every read goes through m_stateLookup and every
 * signal through m_send.
 */
#include "app/process/SignalProcessControl.h"

#include "app/process/ProcStat.h"
#include "runtime/Log.h"
#include "runtime/posix/ErrnoText.h"

#include <QFile>
#include <cerrno>
#include <csignal>

namespace wyndlark {

namespace {

const QString kBootSessionPath = QStringLiteral("/proc/sys/kernel/random/boot_id");

// A reused pid brings a new start time and a new boot brings a new session, so equality of all
// three fields is what proves the same process.
bool sameStart(const ProcessIdentity& recorded, const ProcessIdentity& observed) {
    return recorded.startedAt == observed.startedAt &&
           recorded.startedAtMicros == observed.startedAtMicros &&
           recorded.bootSession == observed.bootSession;
}

ProcessLookup presentFrom(const ProcStat& stat) {
    return ProcessLookup::Present{ProcessSignalState{
        stat.ppid, stat.isStopped(), stat.identity(SignalProcessControl::bootSession())}};
}

// A stat file that could not be read: the process is gone, or the table is unreadable.
ProcessLookup failedRead(int error) {
    // An absent entry is reported apart from any other read error, which leaves the state unknown
    // rather than gone.
    if (error == ENOENT || error == ESRCH) {
        return ProcessLookup::Absent{};
    }
    return ProcessLookup::Unreadable{error};
}

} // namespace

SignalProcessControl::SignalProcessControl()
    : SignalProcessControl(&SignalProcessControl::defaultStateLookup,
                           &SignalProcessControl::defaultSend) {}

SignalProcessControl::SignalProcessControl(StateLookup stateLookup, Send send)
    : m_stateLookup(std::move(stateLookup))
    , m_send(std::move(send)) {}

QString SignalProcessControl::bootSession() {
    // The process reads the file only on the first call, and the language makes that first
    // initialization safe from any thread. A failed open stays cached as an empty string, which no
    // identity check can then pass.
    static const QString session = [] {
        QFile file(kBootSessionPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return QString();
        }
        return QString::fromUtf8(file.readAll()).trimmed();
    }();
    return session;
}

ProcessLookup SignalProcessControl::defaultStateLookup(qint32 pid) {
    if (pid < 1) {
        return ProcessLookup::Absent{};
    }
    auto stat = ProcStat::read(pid);
    if (!stat) {
        return failedRead(stat.error());
    }
    return presentFrom(*stat);
}

ProcessLookup SignalProcessControl::processTableState(qint32 pid) {
    if (pid <= 0) {
        return ProcessLookup::Absent{};
    }
    auto stat = ProcStat::read(pid);
    if (!stat) {
        return failedRead(stat.error());
    }
    // A stat for another pid, or a process that has exited, counts as absent here, unlike in
    // defaultStateLookup.
    if (stat->pid != pid || stat->hasExited()) {
        return ProcessLookup::Absent{};
    }
    return presentFrom(*stat);
}

int SignalProcessControl::defaultSend(qint32 pid, int signal) {
    if (pid <= 0) {
        return EINVAL;
    }
    return ::kill(pid, signal) == 0 ? 0 : errno;
}

bool SignalProcessControl::isSuspendable(const FrozenProcess& process,
                                         const ExpectedParents& expectedParents,
                                         const StateLookup& stateLookup) {
    // These tests need no look-up, so an entry that can never pass costs no read of the process
    // table.
    if (process.pid <= 0 || !process.identity || expectedParents.empty()) {
        return false;
    }
    const auto expectedParent = expectedParents.find(process.pid);
    if (expectedParent == expectedParents.end()) {
        return false;
    }
    if (process.identity->bootSession.isEmpty()) {
        Log::error(QStringLiteral("SIGSTOP ") + QString::number(process.pid) +
                   QStringLiteral(" skipped: no boot session in its identity, so it could never "
                                  "be proven ours again"));
        return false;
    }
    const ProcessLookup lookup = stateLookup(process.pid);
    // A null state covers both Absent and Unreadable; neither may be stopped.
    if (lookup.state() == nullptr) {
        return false;
    }
    const ProcessSignalState& state = *lookup.state();
    // Example: if expectedParents maps 42 to 100 but pid 42 now has parent 1, it is refused. An
    // observed empty session also refuses, because then nothing can be compared.
    if (state.identity.bootSession.isEmpty() || state.ppid != expectedParent->second ||
        !sameStart(*process.identity, state.identity)) {
        return false;
    }
    return !state.stopped;
}

SuspendReport SignalProcessControl::suspend(const std::vector<FrozenProcess>& processes,
                                            const ExpectedParents& expectedParents) {
    SuspendReport report;
    for (const FrozenProcess& process : processes) {
        const QString pid = QString::number(process.pid);
        if (!isSuspendable(process, expectedParents, m_stateLookup)) {
            Log::info(
                QStringLiteral("SIGSTOP ") + pid +
                QStringLiteral(
                    " skipped: already stopped, exited, unreadable, or not the same process"));
            report.skipped.push_back(process.pid);
            continue;
        }
        const int error = m_send(process.pid, SIGSTOP);
        if (error == 0) {
            report.stopped.push_back(process.pid);
            continue;
        }
        // ESRCH means the process exited between the check and the send, so it is not logged. Both
        // cases land in skipped.
        if (error != ESRCH) {
            Log::error(QStringLiteral("SIGSTOP ") + pid + QStringLiteral(" failed: ") +
                       runtime::posix::errnoText(error));
        }
        report.skipped.push_back(process.pid);
    }
    return report;
}

ResumeReport SignalProcessControl::resume(const std::vector<FrozenProcess>& processes) {
    // onlyStopped true: a process found running is reported gone, since there is nothing to
    // resume.
    return continueProven(processes, true);
}

ResumeReport SignalProcessControl::cancelStops(const std::vector<FrozenProcess>& processes) {
    // onlyStopped false: SIGCONT goes to any proven process, stopped or not, and entries without a
    // usable identity are sorted out before any look-up.
    return continueProven(processes, false);
}

ResumeReport SignalProcessControl::continueProven(const std::vector<FrozenProcess>& processes,
                                                  bool onlyStopped) {
    ResumeReport report;
    for (const FrozenProcess& process : processes) {
        const qint32 pid = process.pid;
        const bool usableIdentity = process.identity && !process.identity->bootSession.isEmpty();
        // A pid of 0 or less reaches neither the look-up nor the sender.
        if (pid <= 0) {
            report.gone.push_back(pid);
            continue;
        }
        // Abandoning a freeze asks nothing of the process table for an entry it can never prove;
        // a resume first looks whether there is anything stopped to report on.
        if (!onlyStopped && !usableIdentity) {
            report.unverifiable.push_back(pid);
            continue;
        }
        const ProcessLookup lookup = m_stateLookup(pid);
        if (lookup.as<ProcessLookup::Unreadable>() != nullptr) {
            report.unobserved.push_back(pid);
            continue;
        }
        if (lookup.as<ProcessLookup::Absent>() != nullptr) {
            report.gone.push_back(pid);
            continue;
        }
        const ProcessSignalState& state = *lookup.state();
        // Example: under resume, pid 42 found running lands in gone even without an identity.
        // Under cancelStops the same entry goes on to the identity checks.
        if (onlyStopped && !state.stopped) {
            report.gone.push_back(pid);
            continue;
        }
        // Only resume gets here, with a stopped process, because cancelStops sorted these entries
        // out above.
        if (!usableIdentity) {
            report.unverifiable.push_back(pid);
            continue;
        }
        // The recorded identity is usable, but there is no observed session to compare it with, so
        // this counts as unobserved rather than as another process.
        if (state.identity.bootSession.isEmpty()) {
            report.unobserved.push_back(pid);
            continue;
        }
        if (!sameStart(*process.identity, state.identity)) {
            report.gone.push_back(pid);
            continue;
        }
        const int error = m_send(pid, SIGCONT);
        if (error == 0) {
            report.resumed.push_back(pid);
        } else if (error == ESRCH) {
            report.gone.push_back(pid);
        } else {
            Log::error(QStringLiteral("SIGCONT ") + QString::number(pid) +
                       QStringLiteral(" failed: ") + runtime::posix::errnoText(error));
            report.failed.push_back(pid);
        }
    }
    return report;
}

} // namespace wyndlark
