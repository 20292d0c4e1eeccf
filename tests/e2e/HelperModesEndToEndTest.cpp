/*
 * Runs the built Wyndlark executable in its helper modes against the built helper daemon on a
 * simulated machine. Each test starts from a fixture that holds the machine, a temporary home and
 * a simulated launchd rooted in both. Tests that need the daemon register it first and wait for
 * its socket. Every mode run then sees the same home through WYNDLARK_HOME. The tests check only
 * the run's printed output, its exit status and the machine state it leaves behind.
 */
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "platform/AppService.h"
#include "support/EventLoop.h"
#include "support/ProgramRun.h"
#include "support/RunningLaunchd.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

// The built executable's helper modes against the built helper daemon, which the simulated
// launchd runs once it is registered.
class HelperModesEndToEndTest : public ::testing::Test {
protected:
    // Each test needs a machine that reports no error and a launchd that is running; a failed
    // assertion here ends the test before its body runs.
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        ASSERT_TRUE(m_launchd.isRunning());
    }

    [[nodiscard]] static QString bundle() { return QString::fromUtf8(build::kBuildBundle); }
    [[nodiscard]] static platform::AppService service() {
        return platform::AppService::daemon(HelperConstants::plistName(), bundle());
    }

    // Registers the daemon through AppService, then pumps the event loop until the helper's socket
    // file exists (at most kStateLimit), so the daemon's socket is in place before any mode is
    // run.
    void registerDaemon() {
        ASSERT_TRUE(service().registerService().has_value());
        const QString socket = HelperWire::socketPath(HelperConstants::machService());
        ASSERT_TRUE(
            testkit::pumpUntil([&] { return QFileInfo::exists(socket); }, testkit::kStateLimit));
    }

    // Runs the bundle's executable with `args` and a 60 s limit, with WYNDLARK_HOME set to the
    // same temporary home that launchd was given.
    testkit::ProgramRun mode(const QStringList& args) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WYNDLARK_HOME"), m_home.path());
        return testkit::runProgram(bundle() + QStringLiteral("/Contents/MacOS/Wyndlark"), args, {},
                                   environment, 60s);
    }

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_home;
    // Members are built in declaration order, so m_machine and m_home exist before launchd is
    // built from the machine's root and the home's path.
    testkit::RunningLaunchd m_launchd{m_machine.root(), m_home.path(), m_home.path()};
};

TEST_F(HelperModesEndToEndTest, RestoreAsksTheRunningDaemonToAllowSleepAgain) {
    registerDaemon();
    (void)m_machine.pmset(
        {QStringLiteral("-a"), QStringLiteral("disablesleep"), QStringLiteral("1")});
    // Checking that sleep is disabled before the restore shows that the later false reading comes
    // from the restore itself.
    ASSERT_EQ(m_machine.sleepDisabled(), true);

    const testkit::ProgramRun restored =
        mode({QStringLiteral("--helper-restore"), QStringLiteral("sleep")});
    EXPECT_EQ(restored.out, "ok\n");
    EXPECT_EQ(restored.status, 0);
    EXPECT_EQ(m_machine.sleepDisabled(), false);
}

TEST_F(HelperModesEndToEndTest, RemoveTakesBackWhatTheDaemonHoldsAndUnregistersIt) {
    registerDaemon();
    const testkit::ProgramRun removed = mode({QStringLiteral("--helper-remove")});
    EXPECT_EQ(removed.out, "removed\n");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(service().status(), platform::AppService::notRegistered);

    // A second remove, with nothing registered any more, still exits 0 and prints "not
    // registered".
    const testkit::ProgramRun again = mode({QStringLiteral("--helper-remove")});
    EXPECT_EQ(again.out, "not registered\n");
    EXPECT_EQ(again.status, 0);
}

// No daemon is registered here, so the restore prints its reason after the "unreachable" prefix
// and exits 2.
TEST_F(HelperModesEndToEndTest, WithoutADaemonTheRestoreIsUnreachable) {
    const testkit::ProgramRun restored =
        mode({QStringLiteral("--helper-restore"), QStringLiteral("lowpower")});
    EXPECT_TRUE(restored.out.startsWith(
        QStringLiteral("unreachable the privileged helper is not reachable: ")))
        << restored.out.toStdString();
    EXPECT_EQ(restored.status, 2);
}

// A missing kind, a wrongly cased kind, an extra word and an argument to remove each print "usage"
// to stdout and the full usage line to stderr, and exit 64.
TEST_F(HelperModesEndToEndTest, WrongUsePrintsUsageAndExits64) {
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{QStringLiteral("--helper-restore")}, "usage: Wyndlark --helper-restore sleep|lowpower\n"},
        {{QStringLiteral("--helper-restore"), QStringLiteral("Sleep")},
         "usage: Wyndlark --helper-restore sleep|lowpower\n"},
        {{QStringLiteral("--helper-restore"), QStringLiteral("sleep"), QStringLiteral("now")},
         "usage: Wyndlark --helper-restore sleep|lowpower\n"},
        {{QStringLiteral("--helper-remove"), QStringLiteral("extra")},
         "usage: Wyndlark --helper-remove\n"},
    };
    for (const auto& [args, usage] : cases) {
        const testkit::ProgramRun run = mode(args);
        EXPECT_EQ(run.out, "usage\n");
        EXPECT_EQ(run.err, usage);
        EXPECT_EQ(run.status, 64);
    }
}

} // namespace
} // namespace wyndlark
