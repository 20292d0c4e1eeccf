/*
 * Decides whether a coding agent is running a shell command by walking each shell's parent chain
 * in a process snapshot. agentRunsCommand indexes the entries by pid and climbs the ppid links of
 * every shell. Each ancestor is classified by name first, and by its executable path only when the
 * name is neither an agent nor a shell. Verdicts are cached per pid across all shells, so the path
 * lookup runs at most once per pid. liveAgentRunsCommand feeds this a fresh snapshot and the
 * platform path lookup.
 */
#include "app/agents/AgentActivity.h"

#include "app/process/ProcessTable.h"
#include "platform/ProcessExecutable.h"

#include <QHash>

namespace wyndlark {

namespace {
// Bounds the climb for one shell, so a ppid cycle in a snapshot (10 → 20 → 10) stops after 64
// steps instead of looping.
constexpr int kMaxAncestors = 64;
}

const QSet<QString>& AgentActivity::agentNames() {
    static const QSet<QString> names = {QStringLiteral("claude"), QStringLiteral("codex")};
    return names;
}

const QSet<QString>& AgentActivity::shellNames() {
    static const QSet<QString> names = {
        QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("dash"), QStringLiteral("fish"), QStringLiteral("ksh"),
        QStringLiteral("tcsh"), QStringLiteral("csh"),
    };
    return names;
}

std::optional<QString> AgentActivity::executablePath(qint32 pid) {
    const auto executable = platform::ProcessExecutable::of(pid);
    if (!executable || executable->path.isEmpty()) {
        return std::nullopt;
    }
    return executable->path;
}

bool AgentActivity::agentRunsCommand(const std::vector<ProcessEntry>& processes,
                                     const PathLookup& path) {
    // Pointers into `processes`, valid only for this call; a duplicate pid keeps the later entry
    // because insert replaces.
    QHash<qint32, const ProcessEntry*> byPid;
    for (const ProcessEntry& process : processes) {
        byPid.insert(process.pid, &process);
    }
    QHash<qint32, bool> isAgent;
    const QString marker = QString::fromLatin1(kAgentPathMarker);
    for (const ProcessEntry& process : processes) {
        if (!shellNames().contains(process.name)) {
            continue;
        }
        qint32 ancestor = process.ppid;
        // `ancestor >= 2` ends the walk at pid 1 and at zero or negative ppids.
        for (int examined = 0; examined < kMaxAncestors && ancestor >= 2; ++examined) {
            const ProcessEntry* parent = byPid.value(ancestor, nullptr);
            if (parent == nullptr) {
                break;
            }
            // A cached false verdict does not end the walk, since an agent may sit further up the
            // chain.
            const auto known = isAgent.constFind(ancestor);
            if (known != isAgent.constEnd()) {
                if (*known) {
                    return true;
                }
            } else {
                bool agent = false;
                if (agentNames().contains(parent->name)) {
                    agent = true;
                } else if (!shellNames().contains(parent->name)) {
                    const auto executable = path(ancestor);
                    agent = executable && executable->contains(marker);
                }
                isAgent.insert(ancestor, agent);
                if (agent) {
                    return true;
                }
            }
            ancestor = parent->ppid;
        }
    }
    return false;
}

bool AgentActivity::liveAgentRunsCommand() {
    const auto processes = ProcessTable::snapshot();
    // An empty snapshot is taken as unreadable; true keeps the session.
    if (processes.empty()) {
        return true;
    }
    return agentRunsCommand(processes, &AgentActivity::executablePath);
}

} // namespace wyndlark
