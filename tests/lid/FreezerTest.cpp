/*
 * Runs the Freezer and the process table against real processes. One test takes a live snapshot of
 * this test process. The fixture tests launch applications on a simulated machine, and the real
 * signal control stops and resumes their processes. Each fixture test starts shell-based apps
 * whose children form small trees and polls Freezer::processSnapshot until those trees appear. It
 * then checks the plan from lidCloseGroups or groupsWithoutDenylist against ProcStat readings and
 * the captured log lines.
 */
#include "app/lid/Freezer.h"
#include "app/lid/FreezePlanner.h"
#include "app/process/ProcStat.h"
#include "app/process/ProcessTable.h"
#include "app/process/SignalProcessControl.h"
#include "helperkit/HelperConstants.h"
#include "platform/xpc/UnixSocketPath.h"
#include "support/CapturedLog.h"
#include "support/EventLoop.h"
#include "support/Processes.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

const QString kSelf = QStringLiteral("app.wyndlark.Wyndlark");

// Checks the snapshot against this very process: rows sorted by pid, and the parent, running
// state, executable name and start identity that getpid, getppid and ProcStat report.
TEST(ProcessTable, TheSnapshotHoldsEveryProcessWithItsIdentity) {
    const auto table = ProcessTable::snapshot();
    ASSERT_GT(table.size(), 1u);
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.pid < b.pid; }));
    const auto self = std::find_if(table.begin(), table.end(),
                                   [](const ProcessEntry& e) { return e.pid == ::getpid(); });
    ASSERT_NE(self, table.end());
    EXPECT_EQ(self->ppid, ::getppid());
    EXPECT_FALSE(self->stopped);
    EXPECT_EQ(self->name, "test_lid");
    EXPECT_EQ(self->identity,
              ProcStat::read(::getpid())->identity(SignalProcessControl::bootSession()));
}

class FreezerTest : public ::testing::Test {
protected:
    // Fails each test early if the simulated machine could not be set up.
    void SetUp() override { ASSERT_EQ(machine.error(), ""); }

    // Installs and launches an application whose process has two children.
    qint32 launchTree(const QString& bundleId, const QString& name) {
        // The shell starts two sleeps and waits, so the launched root gets exactly two children.
        // The snapshot is polled until the tree reaches those 3 pids, because the children can
        // appear after launch returns.
        EXPECT_EQ(machine.sim({"app", "install", bundleId, "--name", name, "--", "/bin/sh", "-c",
                               "sleep 1000 & sleep 1000 & wait"}),
                  0);
        QString pid;
        EXPECT_EQ(machine.sim({"app", "launch", bundleId}, &pid), 0);
        // The launch command prints the root pid; trimming removes surrounding whitespace before
        // toInt.
        const qint32 root = pid.trimmed().toInt();
        EXPECT_TRUE(testkit::pumpUntil(
            [&] { return FreezePlanner::tree(root, Freezer::processSnapshot()).size() == 3; }));
        return root;
    }

    // Members are built in declaration order, so control exists before freezer takes a reference
    // to it.
    testkit::CapturedLog log;
    testkit::SimulatedMachine machine;
    SignalProcessControl control;
    Freezer freezer{control, kSelf};
};

TEST_F(FreezerTest, PlansTheRunningApplicationsProcessTreesAndStopsThem) {
    const qint32 editor = launchTree("com.example.Editor", "Editor");
    const qint32 terminal = launchTree("com.googlecode.iterm2", "iTerm");
    const auto apps = Freezer::runningApps();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0], (RunningApp{editor, "com.example.Editor", "Editor",
                                   RunningApp::ActivationPolicy::regular}));

    Config config;
    config.freezeList = {"com.example.Editor"};
    config.freezeAllApps = true;
    // Freeze-all is on, yet only the listed Editor is planned; the running iTerm does not become
    // an automatic candidate.
    const auto groups = freezer.lidCloseGroups(config);
    ASSERT_EQ(groups.size(), 1u) << "the terminal is protected from freezing every app";
    const FreezeGroup& group = groups.front();
    ASSERT_EQ(group.pids.size(), 3u);
    // The tree is breadth first, so the launched root comes first, followed by its two sleep
    // children.
    EXPECT_EQ(group.pids.front(), editor);
    const QString boot = SignalProcessControl::bootSession();
    for (const qint32 pid : group.pids) {
        const auto stat = ProcStat::read(pid);
        ASSERT_TRUE(stat);
        // The planned expected parent and identity of each pid must match what ProcStat reads now,
        // under the same boot session.
        EXPECT_EQ(group.expectedParents.at(pid), stat->ppid);
        EXPECT_EQ(group.identities.at(pid), stat->identity(boot));
    }

    std::vector<FrozenProcess> entries;
    for (const qint32 pid : group.pids) {
        entries.push_back(FrozenProcess{pid, group.identities.at(pid)});
    }
    // Stops the planned pids through the real signal control, giving each its planned identity and
    // expected parent.
    const SuspendReport stopped = freezer.control().suspend(
        entries, {group.expectedParents.begin(), group.expectedParents.end()});
    EXPECT_EQ(stopped.stopped, group.pids);
    for (const qint32 pid : group.pids) {
        EXPECT_TRUE(testkit::pumpUntil([pid] { return testkit::isStopped(pid); })) << pid;
    }
    QString shown;
    machine.sim({"show"}, &shown);
    // The simulated machine reports the Editor root stopped and the terminal still running.
    EXPECT_TRUE(shown.contains(QStringLiteral("app com.example.Editor pid %1 stopped").arg(editor)))
        << shown.toStdString();
    EXPECT_TRUE(
        shown.contains(QStringLiteral("app com.googlecode.iterm2 pid %1 running").arg(terminal)));

    // A pid that something else stopped is never taken over; its children still are.
    const ResumeReport resumed = freezer.control().cancelStops(entries);
    EXPECT_EQ(resumed.resumed, group.pids);
    // Waits until all three run again before one of them is stopped from outside.
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return std::none_of(group.pids.begin(), group.pids.end(), testkit::isStopped); }));
    ::kill(group.pids[1], SIGSTOP);
    // The middle pid, one of the two sleeps, is now stopped by the test rather than by the
    // freezer.
    ASSERT_TRUE(testkit::pumpUntil([&] { return testkit::isStopped(group.pids[1]); }));
    log.clear();
    const auto again = freezer.groupsWithoutDenylist({"com.example.Editor"}, config);
    ASSERT_EQ(again.size(), 1u);
    // The new plan keeps the root and the other sleep, and logs the externally stopped pid as
    // skipped; that pid is continued right after the check.
    EXPECT_EQ(again[0].pids, (std::vector<qint32>{editor, group.pids[2]}));
    EXPECT_EQ(log.lines(), std::vector<QString>{QStringLiteral("info: freeze: pid %1 of Editor is "
                                                               "already stopped, not ours; skipped")
                                                    .arg(group.pids[1])});
    ::kill(group.pids[1], SIGCONT);
}

// The helper daemon run from inside a listed terminal, as when the machine's launchd was started
// there: the daemon and the shell it runs under are left out of the plan, the terminal's other
// work is not.
TEST_F(FreezerTest, TheHelperDaemonAndWhatItRunsUnderAreNeverPlanned) {
    // The helper daemon binary inside the built bundle; the terminal's shell runs it as $0 next to
    // a sleep.
    const QString daemon =
        QString::fromUtf8(build::kBuildBundle) + QStringLiteral("/Contents/MacOS/WyndlarkHelper");
    ASSERT_EQ(machine.sim({"app", "install", "com.example.Terminal", "--name", "Terminal", "--",
                           "/bin/sh", "-c", "\"$0\" & sleep 1000 & wait", daemon}),
              0);
    QString launched;
    ASSERT_EQ(machine.sim({"app", "launch", "com.example.Terminal"}, &launched), 0);
    const qint32 terminal = launched.trimmed().toInt();
    const QString socket = machine.path("/var/run/" + HelperConstants::machService() + ".sock");
    // Waits both for the terminal's 3-pid tree and for the daemon's socket to accept a connection,
    // so the daemon is serving before anything is planned.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        return FreezePlanner::tree(terminal, Freezer::processSnapshot()).size() == 3 &&
               platform::UnixSocketPath::connect(socket).has_value();
    }));
    qint32 helper = 0;
    qint32 sleeper = 0;
    // Of the terminal's two children, the one named sleep is the sleeper and the other is taken as
    // the helper daemon.
    for (const ProcessEntry& entry : Freezer::processSnapshot()) {
        if (entry.ppid == terminal) {
            (entry.name == "sleep" ? sleeper : helper) = entry.pid;
        }
    }
    // The freezer's own processes are this test process and that daemon.
    EXPECT_EQ(Freezer::ownProcesses(), (OwnProcesses{::getpid(), helper}));

    Config config;
    config.freezeList = {"com.example.Terminal"};
    log.clear();
    const auto groups = freezer.lidCloseGroups(config);
    ASSERT_EQ(groups.size(), 1u);
    // The terminal root and the daemon are skipped as the daemon and its ancestry, leaving only
    // the sleep, although the freeze list names the whole terminal.
    EXPECT_EQ(groups[0].pids, std::vector<qint32>{sleeper});
    const auto skipped = [](qint32 pid) {
        return QStringLiteral("info: freeze: pid %1 of Terminal is the helper daemon or one of its "
                              "ancestors; skipped")
            .arg(pid);
    };
    // Both skips are logged as helper-related, the root first in tree order.
    EXPECT_EQ(log.lines(), (std::vector<QString>{skipped(terminal), skipped(helper)}));
}

} // namespace
} // namespace wyndlark
