#include "app/backstop/LaunchdBackstop.h"
#include "app/process/SignalProcessControl.h"
#include "app/state/Store.h"
#include "helperkit/CodeRequirement.h"
#include "helperkit/HelperConstants.h"
#include "platform/AppService.h"
#include "platform/PropertyListSerialization.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/RunningLaunchd.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

// The agent's run interval here: long enough for a run to finish, short enough for a test.
constexpr qint64 kInterval = 2;

// A whole machine: the simulated launchd running the backstop agent of the built bundle, and a
// state folder that a crashed application left behind.
class BackstopEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        m_paths = Paths::fromEnvironment(QProcessEnvironment());
        m_paths.appSupport = m_home.path() + QStringLiteral("/state");
        m_paths.logs = m_paths.appSupport + QStringLiteral("/Logs");
        m_paths.launchAgents = m_home.path() + QStringLiteral("/Library/LaunchAgents");

        m_launchd = std::make_unique<testkit::RunningLaunchd>(m_machine.root(), m_home.path(),
                                                              m_paths.appSupport);
        ASSERT_TRUE(m_launchd->isRunning());
    }

    void TearDown() override {
        m_launchd.reset();
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished();
        }
    }

    // Loads the agent as arm() writes it, but with the short interval.
    void loadAgent() {
        const QString bundle = QString::fromUtf8(build::kBuildBundle);
        const auto requirement = CodeRequirement::designated(bundle);
        ASSERT_TRUE(requirement.has_value());
        auto plist = LaunchdBackstop::plistDictionary(LaunchdBackstop::defaultLabel(),
                                                      BackstopTarget{bundle, *requirement});
        plist.insert_or_assign(QStringLiteral("StartInterval"), kInterval);
        ASSERT_TRUE(QDir().mkpath(m_paths.launchAgents));
        const QString path = m_paths.launchAgents + u'/' + LaunchdBackstop::defaultLabel() +
                             QStringLiteral(".plist");
        testkit::writeFile(path, *platform::PropertyListSerialization::xmlData(plist), 0644);
        QProcess launchctl;
        launchctl.start(m_machine.path(QStringLiteral("/bin/launchctl")),
                        {QStringLiteral("bootstrap"),
                         QStringLiteral("gui/") + QString::number(::getuid()), path});
        ASSERT_TRUE(launchctl.waitForFinished(30000));
        ASSERT_EQ(launchctl.exitCode(), 0);
    }

    [[nodiscard]] QString show() const {
        QString shown;
        EXPECT_EQ(m_machine.sim({QStringLiteral("show")}, &shown), 0);
        return shown;
    }

    // Whether `wyndlark-sim show` lists the agent with at least one run and none going on.
    [[nodiscard]] bool agentHasRunAndIsIdle() const {
        static const QRegularExpression line(
            QStringLiteral("\\.backstop every \\d+ s, runs (\\d+), not running\\n"));
        const auto match = line.match(show());
        return match.hasMatch() && match.captured(1).toInt() >= 1;
    }

    // The machine's stopped processes, as `wyndlark-sim show` lists them.
    [[nodiscard]] QStringList stoppedPids() const {
        return show().section(QStringLiteral("stopped pids "), 1).section(u'\n', 0, 0).split(u' ');
    }

    [[nodiscard]] std::optional<RuntimeState> journal() const {
        auto loaded = Store(m_paths).loadState();
        return loaded && *loaded ? **loaded : std::optional<RuntimeState>();
    }

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_home;
    Paths m_paths;
    std::unique_ptr<testkit::RunningLaunchd> m_launchd;
    QProcess m_child;
};

TEST_F(BackstopEndToEndTest, TheAgentPutsBackWhatACrashedApplicationLeftWithinOneInterval) {
    ASSERT_TRUE(platform::AppService::daemon(HelperConstants::plistName(),
                                             QString::fromUtf8(build::kBuildBundle))
                    .registerService()
                    .has_value());
    loadAgent();
    // The agent has run (at load, and maybe since), found nothing to do, and is idle.
    ASSERT_TRUE(testkit::pumpUntil([&] { return agentHasRunAndIsIdle(); }, testkit::kStateLimit))
        << show().toStdString();

    m_child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(m_child.waitForStarted());
    const auto pid = static_cast<qint32>(m_child.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return testkit::isStopped(pid); }));
    ASSERT_TRUE(stoppedPids().contains(QString::number(pid)));
    // What the application had done when it was killed: sleep disabled, a process stopped.
    (void)m_machine.pmset(
        {QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("1")});
    ASSERT_TRUE(show().contains(QStringLiteral("\nSleepDisabled 1\n")));
    RuntimeState state;
    state.sleepDisabledByUs = true;
    state.frozenProcesses = {
        FrozenProcess{pid, SignalProcessControl::processTableState(pid).state()->identity}};
    const Store store(m_paths);
    ASSERT_TRUE(store.write(state, store.location(QStringLiteral("state.json"))));

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(testkit::pumpUntil([&] { return journal() == RuntimeState::clean(); },
                                   testkit::kStateLimit))
        << show().toStdString();
    // One interval, plus what one run of the script takes on a loaded machine: beside the
    // parallel suite in the sanitizer build a run has taken over 15 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kInterval) + 25s);

    const QString shown = show();
    EXPECT_TRUE(shown.contains(QStringLiteral("\nSleepDisabled 0\n"))) << shown.toStdString();
    EXPECT_FALSE(stoppedPids().contains(QString::number(pid))) << shown.toStdString();
}

} // namespace
} // namespace wyndlark
