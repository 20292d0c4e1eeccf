#include "HarnessRun.h"
#include "app/backstop/LaunchdBackstop.h"
#include "app/process/SignalProcessControl.h"
#include "app/state/Store.h"
#include "helperkit/HelperConstants.h"
#include "platform/AppService.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/RunningLaunchd.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

// The harness on a machine whose journal may hold a process stopped by an earlier lid close.
class SessionEndToEndTest : public testkit::HarnessMachineTest {
protected:
    void TearDown() override {
        HarnessMachineTest::TearDown();
        if (m_stopped.state() != QProcess::NotRunning) {
            m_stopped.kill();
            m_stopped.waitForFinished();
        }
    }

    // The machine as it was before any session: sleep allowed, Low Power Mode off, nothing
    // stopped, and an empty journal. (An expired session.json the agent leaves to the next
    // launch.)
    [[nodiscard]] bool clean() const {
        const QString shown = show();
        // Other processes on this machine may be stopped too: only ours counts.
        const QStringList stopped =
            shown.section("stopped pids ", 1).section(u'\n', 0, 0).split(u' ');
        const bool ours = m_stopped.state() != QProcess::NotRunning &&
                          stopped.contains(QString::number(m_stopped.processId()));
        return shown.contains("\nSleepDisabled 0\n") && shown.contains("\nlowpowermode 0\n") &&
               !ours && journal() == RuntimeState::clean();
    }
    // A process stopped by an earlier lid close, journaled with its identity.
    void journalStoppedProcess() {
        m_stopped.start("/bin/sleep", {"300"});
        ASSERT_TRUE(m_stopped.waitForStarted());
        const auto pid = static_cast<qint32>(m_stopped.processId());
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(testkit::pumpUntil([&] { return testkit::isStopped(pid); }));
        RuntimeState state;
        state.frozenProcesses = {
            FrozenProcess{pid, SignalProcessControl::processTableState(pid).state()->identity}};
        ASSERT_TRUE(QDir().mkpath(m_state));
        ASSERT_TRUE(Store(m_paths).write(state, Store(m_paths).location(Store::stateFileName)));
    }

    void killAtThenTheAgentRestores(const QString& point, bool atEnd);

    QProcess m_stopped;
};

TEST_F(SessionEndToEndTest, AFullStartAndEnd) {
    journalStoppedProcess();
    auto run = harness();
    run->send("start 600");
    ASSERT_TRUE(run->waitFor("done: start 600")) << run->output().toStdString();
    ASSERT_TRUE(run->output().contains("\nsession: ")) << run->output().toStdString();
    const QString running = show();
    EXPECT_TRUE(running.contains("\nSleepDisabled 1\n")) << running.toStdString();
    EXPECT_TRUE(running.contains(LaunchdBackstop::defaultLabel())) << running.toStdString();
    EXPECT_TRUE(sessionFileExists());
    EXPECT_TRUE(journal()->sleepDisabledByUs);

    run->send("extend 60");
    ASSERT_TRUE(run->waitFor("done: extend 60"));
    run->send("lowpower on");
    ASSERT_TRUE(run->waitFor("lowpower: switched")) << run->output().toStdString();
    run->send("end user");
    ASSERT_TRUE(run->waitFor("outcome: restored")) << run->output().toStdString();
    EXPECT_TRUE(run->output().contains(
        "notification: Session ended | Ended by you. Sleep is back to normal."));
    EXPECT_TRUE(clean()) << show().toStdString();
    EXPECT_FALSE(sessionFileExists());
}

// Killed where no backstop is armed yet: the next launch's recovery restores everything.
TEST_F(SessionEndToEndTest, KilledBeforeTheArmTheNextLaunchRestores) {
    auto run = harness("journal-written");
    run->send("start 600");
    ASSERT_TRUE(run->waitFor("fault: journal-written")) << run->output().toStdString();
    run->killHard();
    EXPECT_TRUE(journal()->sleepDisabledByUs);
    EXPECT_TRUE(sessionFileExists());

    expireSession();
    auto next = harness();
    next->send("reconcile");
    ASSERT_TRUE(next->waitFor("reconciled")) << next->output().toStdString();
    EXPECT_TRUE(clean()) << show().toStdString();
    EXPECT_FALSE(sessionFileExists());
}

// Killed at `point` of the start, or of the end when `atEnd`, with Low Power Mode switched on and
// a stopped process journaled before the end: the armed agent restores it all.
void SessionEndToEndTest::killAtThenTheAgentRestores(const QString& point, bool atEnd) {
    SCOPED_TRACE(point.toStdString());
    if (atEnd) {
        journalStoppedProcess();
    }
    auto run = harness(point);
    run->send("start 600");
    if (atEnd) {
        ASSERT_TRUE(run->waitFor("done: start 600")) << run->output().toStdString();
        run->send("lowpower on");
        ASSERT_TRUE(run->waitFor("lowpower: switched")) << run->output().toStdString();
        run->send("end user");
    }
    ASSERT_TRUE(run->waitFor("fault: " + point)) << run->output().toStdString();
    run->killHard();

    expireSession();
    runAgentNow();
    ASSERT_TRUE(testkit::pumpUntil([&] { return clean(); }, 60s)) << show().toStdString();
    if (m_stopped.state() != QProcess::NotRunning) {
        m_stopped.kill();
        m_stopped.waitForFinished();
    }
}

TEST_F(SessionEndToEndTest, KilledAtEachPointOfTheStartAfterTheArmTheAgentRestores) {
    for (const QString point : {"backstop-armed", "lease-held", "sleep-disabled"}) {
        killAtThenTheAgentRestores(point, false);
    }
}

TEST_F(SessionEndToEndTest, KilledAtEachPointOfTheEndTheAgentRestores) {
    for (const QString point :
         {"before-sleep-restore", "after-sleep-restore", "before-lowpower-restore",
          "after-lowpower-restore", "before-resume", "after-resume"}) {
        killAtThenTheAgentRestores(point, true);
    }
}

// The one scenario that waits for the agent's own minute.
TEST_F(SessionEndToEndTest, KilledWithASessionRunningTheAgentRestoresWithinItsMinute) {
    auto run = harness("session-running");
    run->send("start 600");
    ASSERT_TRUE(run->waitFor("fault: session-running")) << run->output().toStdString();
    run->killHard();
    expireSession();
    ASSERT_TRUE(testkit::pumpUntil([&] { return clean(); },
                                   std::chrono::seconds(LaunchdBackstop::kStartInterval) + 30s))
        << show().toStdString();
}

// A pmset that hangs and ignores SIGTERM, run through sudo (no helper daemon): the end reports the
// command left running, which keeps the lock; another run is told who holds it; once it is
// killed, the end owed meanwhile completes.
TEST_F(SessionEndToEndTest, AHungPmsetHoldsTheLockUntilItIsKilledAndThenTheEndCompletes) {
    ASSERT_TRUE(platform::AppService::daemon(HelperConstants::plistName(),
                                             QString::fromUtf8(build::kBuildBundle))
                    .unregisterService()
                    .has_value());
    const QString user = QString::fromLocal8Bit(qgetenv("USER")).isEmpty()
                             ? QStringLiteral("root")
                             : QString::fromLocal8Bit(qgetenv("USER"));
    ASSERT_TRUE(QDir().mkpath(m_machine.path("/etc/sudoers.d")));
    testkit::writeFile(m_machine.path("/etc/sudoers.d/wyndlark"),
                       (user + " ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, "
                               "/usr/bin/pmset -a disablesleep 0\n")
                           .toUtf8(),
                       0440);

    auto run = harness({}, true);
    run->send("start 600");
    ASSERT_TRUE(run->waitFor("done: start 600")) << run->output().toStdString();
    ASSERT_TRUE(show().contains("\nSleepDisabled 1\n")) << run->output().toStdString();

    m_machine.setFault("pmset",
                       R"({"args": ["-a", "disablesleep", "0"], "hang": true,
                           "ignoreSigterm": true})");
    run->send("end user");
    ASSERT_TRUE(run->waitFor("outcome: privilegedCommandRunning(pid: ", 90s))
        << run->output().toStdString();
    const QString pid =
        run->output().section("outcome: privilegedCommandRunning(pid: ", 1).section(u')', 0, 0);
    EXPECT_FALSE(run->output().contains("notification: Session ended"));

    auto second = harness({}, true);
    second->send("end user");
    ASSERT_TRUE(second->waitFor("outcome: locked", 60s)) << second->output().toStdString();
    EXPECT_TRUE(second->output().contains("still runs as pid " + pid +
                                          " and holds it; stop it by hand with sudo kill " + pid))
        << second->output().toStdString();
    EXPECT_TRUE(second->output().contains("notification: Session not ended | "));
    second.reset();

    m_machine.setFault("pmset", "[]");
    ASSERT_EQ(::kill(pid.toInt(), SIGKILL), 0);
    ASSERT_TRUE(run->waitFor("notification: Session restored | Ended by you.", 90s))
        << run->output().toStdString();
    EXPECT_TRUE(testkit::pumpUntil([&] { return clean(); }, testkit::kStateLimit))
        << show().toStdString();
}

} // namespace
} // namespace wyndlark
