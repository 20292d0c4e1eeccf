#include "app/agents/AgentActivity.h"
#include "app/process/ProcessTable.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <map>

namespace wyndlark {
namespace {

using Table = std::vector<ProcessEntry>;

ProcessEntry row(qint32 pid, qint32 ppid, const char* name) {
    return ProcessEntry{pid, ppid, {}, false, QString::fromUtf8(name)};
}

// A path lookup over a fixed map that counts what it was asked.
struct Paths {
    std::map<qint32, QString> known;
    std::map<qint32, int> asked;
    AgentActivity::PathLookup lookup() {
        return [this](qint32 pid) -> std::optional<QString> {
            ++asked[pid];
            const auto found = known.find(pid);
            return found == known.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

TEST(AgentActivityTest, AShellCountsWhenAnAncestorIsAnAgentByNameOrPath) {
    struct Case {
        const char* what;
        Table table;
        std::map<qint32, QString> paths;
        bool expected;
    };
    const Case cases[] = {
        {"zsh under claude",
         {row(1, 0, "launchd"), row(10, 1, "claude"), row(11, 10, "zsh")},
         {},
         true},
        {"bash under codex via a shell",
         {row(10, 1, "codex"), row(11, 10, "bash"), row(12, 11, "sh")},
         {},
         true},
        {"zsh whose grandparent runs from the agent's versions folder",
         {row(10, 1, "2.1.4"), row(11, 10, "node"), row(12, 11, "zsh")},
         {{10, "/Users/me/.local/share/claude/versions/2.1.4"}},
         true},
        {"shells up to launchd",
         {row(10, 1, "zsh"), row(11, 10, "bash"), row(12, 11, "sh")},
         {},
         false},
        {"a shell parented by pid 0 or 1 is not looked into",
         {row(0, 0, "claude"), row(1, 0, "claude"), row(11, 1, "zsh"), row(12, 0, "bash")},
         {},
         false},
        {"an agent that is not an ancestor", {row(10, 1, "claude"), row(11, 1, "zsh")}, {}, false},
        {"a parent missing from the table", {row(11, 99, "zsh")}, {}, false},
        {"the later row of a pid wins",
         {row(10, 1, "claude"), row(11, 10, "zsh"), row(10, 1, "vim")},
         {},
         false},
        {"no shell at all", {row(10, 1, "claude"), row(11, 10, "node")}, {}, false},
        {"an empty table", {}, {}, false},
    };
    for (const Case& c : cases) {
        Paths paths{c.paths, {}};
        EXPECT_EQ(AgentActivity::agentRunsCommand(c.table, paths.lookup()), c.expected) << c.what;
    }
}

TEST(AgentActivityTest, PathsAreAskedOnlyForUnnamedAncestorsOnceEachAndTheWalkIsBounded) {
    // Two shells under the same plain parent, a cycle, and a shell-only chain.
    Paths paths;
    const Table table = {row(10, 11, "node"), row(11, 10, "node"), row(20, 10, "zsh"),
                         row(21, 10, "bash"), row(30, 1, "bash"),  row(31, 30, "sh")};
    EXPECT_FALSE(AgentActivity::agentRunsCommand(table, paths.lookup()));
    EXPECT_EQ(paths.asked, (std::map<qint32, int>{{10, 1}, {11, 1}}));

    // At most 64 ancestors: an agent 64 levels up counts, one 65 levels up does not.
    const auto chain = [](int depth) {
        Table rows{row(1000, 1, "claude")};
        for (int level = 1; level < depth; ++level) {
            rows.push_back(row(1000 + level, 1000 + level - 1, "node"));
        }
        rows.push_back(row(5000, 1000 + depth - 1, "zsh"));
        return rows;
    };
    Paths none;
    EXPECT_TRUE(AgentActivity::agentRunsCommand(chain(64), none.lookup()));
    EXPECT_FALSE(AgentActivity::agentRunsCommand(chain(65), none.lookup()));
}

// Real processes: an agent is a process with the agent's name (the name the kernel keeps is the
// executable's file name), or one whose executable lies under the agent's versions folder.
TEST(AgentActivityTest, RealAgentProcessesRunningAShellAreFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link("/bin/sh", dir.path() + "/claude"));
    // A copy, not a link: the kernel names a process's executable by its resolved path.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/share/claude/versions/2.1.4"));
    const QString marked = dir.path() + "/share/claude/versions/2.1.4/agent";
    ASSERT_TRUE(QFile::copy("/bin/sh", marked));
    ASSERT_TRUE(QFile::setPermissions(marked, QFile::ReadOwner | QFile::ExeOwner));

    // Each runs a shell that runs something, and stays (a trailing command keeps it from
    // replacing itself with the last one).
    const QStringList script = {"-c", "/bin/sh -c 'sleep 30; true'; true"};
    for (const QString& agent : {dir.path() + "/claude", marked}) {
        QProcess process;
        process.start(agent, script);
        ASSERT_TRUE(process.waitForStarted());
        const qint32 top = static_cast<qint32>(process.processId());

        Table ours;
        ASSERT_TRUE(testkit::pumpUntil([&] {
            ours.clear();
            const Table all = ProcessTable::snapshot();
            // The agent, its shell, and what that shell runs.
            for (const ProcessEntry& entry : all) {
                if (entry.pid == top || entry.ppid == top) {
                    ours.push_back(entry);
                }
            }
            for (const ProcessEntry& entry : all) {
                for (const ProcessEntry& parent : Table(ours)) {
                    if (entry.ppid == parent.pid && entry.ppid != top) {
                        ours.push_back(entry);
                    }
                }
            }
            return ours.size() >= 3;
        }));
        EXPECT_TRUE(AgentActivity::agentRunsCommand(ours, &AgentActivity::executablePath))
            << agent.toStdString();
        EXPECT_TRUE(AgentActivity::liveAgentRunsCommand());
        Table withoutAgent;
        std::copy_if(ours.begin(), ours.end(), std::back_inserter(withoutAgent),
                     [&](const ProcessEntry& entry) { return entry.pid != top; });
        EXPECT_FALSE(AgentActivity::agentRunsCommand(withoutAgent, &AgentActivity::executablePath));

        for (const ProcessEntry& entry : ours) {
            ::kill(entry.pid, SIGKILL);
        }
        process.waitForFinished();
    }
}

} // namespace
} // namespace wyndlark
