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

// One run of the headless harness on the machine, fed commands on its standard input.
class Harness {
public:
    Harness(const testkit::SimulatedMachine& machine, const QString& home, const QString& state,
            const QString& fault = {}, bool noHelper = false) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("WYNDLARK_PLATFORM_ROOT", machine.root());
        environment.insert("HOME", home);
        environment.insert("WYNDLARK_HOME", state);
        if (!fault.isEmpty()) {
            environment.insert("WYNDLARK_HARNESS_FAULT", fault);
        }
        if (noHelper) {
            environment.insert("WYNDLARK_HARNESS_NO_HELPER", "1");
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() + "/wyndlark-session-harness", {});
        EXPECT_TRUE(m_process.waitForStarted());
        EXPECT_TRUE(waitFor("ready")) << output().toStdString();
    }
    ~Harness() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    void send(const QByteArray& line) { m_process.write(line + '\n'); }
    // Waits until a line starting with `prefix` was printed.
    bool waitFor(const QString& prefix, std::chrono::milliseconds limit = 60s) {
        return testkit::pumpUntil(
            [&] {
                m_output += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_output.startsWith(prefix) || m_output.contains("\n" + prefix);
            },
            limit);
    }
    void killHard() {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }
    [[nodiscard]] const QString& output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

// A machine with its launchd running the helper daemon (registered for the built bundle) and, once
// a session arms it, the backstop agent.
class SessionEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        m_state = m_home.path() + "/state";
        m_paths = Paths::fromEnvironment([&] {
            QProcessEnvironment environment;
            environment.insert("WYNDLARK_HOME", m_state);
            return environment;
        }());
        ASSERT_TRUE(platform::AppService::daemon(HelperConstants::plistName(),
                                                 QString::fromUtf8(build::kBuildBundle))
                        .registerService()
                        .has_value());
        m_launchd =
            std::make_unique<testkit::RunningLaunchd>(m_machine.root(), m_home.path(), m_state);
        ASSERT_TRUE(m_launchd->isRunning());
    }
    void TearDown() override {
        m_launchd.reset();
        if (m_stopped.state() != QProcess::NotRunning) {
            m_stopped.kill();
            m_stopped.waitForFinished();
        }
    }

    std::unique_ptr<Harness> harness(const QString& fault = {}, bool noHelper = false) {
        return std::make_unique<Harness>(m_machine, m_home.path(), m_state, fault, noHelper);
    }
    [[nodiscard]] QString show() const {
        QString shown;
        EXPECT_EQ(m_machine.sim({"show"}, &shown), 0);
        return shown;
    }
    [[nodiscard]] std::optional<RuntimeState> journal() const {
        auto loaded = Store(m_paths).loadState();
        return loaded ? loaded->value_or(RuntimeState()) : std::optional<RuntimeState>();
    }
    [[nodiscard]] bool sessionFileExists() const {
        return QFile::exists(Store(m_paths).location(Store::sessionFileName));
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
    // Time passes: the session on disk, if any, has expired.
    void expireSession() const {
        const Store store(m_paths);
        auto session = store.loadSession();
        if (session && *session) {
            Session expired = **session;
            expired.endsAt = runtime::Clock::live().now() - runtime::Seconds(5);
            ASSERT_TRUE(store.write(expired, store.location(Store::sessionFileName)));
        }
    }
    // The next interval of the agent, without its minute: launchd loads the job afresh, which
    // runs it at once.
    void runAgentNow() const {
        const QString domain = "gui/" + QString::number(::getuid());
        const QString plist =
            m_paths.launchAgents + "/" + LaunchdBackstop::defaultLabel() + ".plist";
        ASSERT_TRUE(QFile::exists(plist));
        QProcess::execute(m_machine.path("/bin/launchctl"),
                          {"bootout", domain + "/" + LaunchdBackstop::defaultLabel()});
        ASSERT_EQ(QProcess::execute(m_machine.path("/bin/launchctl"), {"bootstrap", domain, plist}),
                  0);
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

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_home;
    QString m_state;
    Paths m_paths;
    std::unique_ptr<testkit::RunningLaunchd> m_launchd;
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
    next->send("recover");
    ASSERT_TRUE(next->waitFor("outcome: restored")) << next->output().toStdString();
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
    EXPECT_TRUE(testkit::pumpUntil([&] { return clean(); }, 30s)) << show().toStdString();
}

} // namespace
} // namespace wyndlark
