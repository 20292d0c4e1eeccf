#pragma once

#include "app/process/ProcessEntry.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark {

// Whether a coding agent runs a shell command right now: a shell process that descends from an
// agent's process.
class AgentActivity {
public:
    using PathLookup = std::function<std::optional<QString>(qint32 pid)>;

    AgentActivity() = delete;

    // Process names of the coding agents: "claude", "codex".
    [[nodiscard]] static const QSet<QString>& agentNames();
    // Process names of shells.
    [[nodiscard]] static const QSet<QString>& shellNames();
    // An executable whose path contains this is an agent, whatever its process name.
    static constexpr const char* kAgentPathMarker = "/claude/versions/";

    // The executable path of a process; absent when it cannot be read.
    [[nodiscard]] static std::optional<QString> executablePath(qint32 pid);
    // True when some shell in `processes` has an agent among its ancestors (at most 64 of them
    // are examined for one shell, and the walk stops at pid 1). `path` is asked only for an
    // ancestor that is neither an agent nor a shell by name, and once per pid.
    [[nodiscard]] static bool agentRunsCommand(const std::vector<ProcessEntry>& processes,
                                               const PathLookup& path);
    // The rule over a fresh snapshot of the process table; a table that cannot be read counts
    // as a running command, so that the session is kept.
    [[nodiscard]] static bool liveAgentRunsCommand();
};

} // namespace wyndlark
