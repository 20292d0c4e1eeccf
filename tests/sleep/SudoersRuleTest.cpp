/*
 * Checks how SudoersRule::isInstalled decides whether a passwordless sudo rule for pmset exists. A
 * scripted runner answers each run with a fixed outcome and records the command, arguments,
 * time-out, stop policy and whether a recovery lock was held, so the first test can check the
 * exact sudo call and which outcomes count as installed. The machine tests run against a simulated
 * machine. One makes sudo hang. The other runs the install script into a temporary home, then
 * inspects the signed bundle and the sudoers file the script wrote.
 */
#include "app/sleep/SudoersRule.h"
#include "app/process/CancellableCommand.h"
#include "app/sleep/HelperCoverageSource.h"
#include "helperkit/CodeRequirement.h"
#include "helperkit/HelperConstants.h"
#include "platform/machine/SudoersPolicy.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using Outcome = std::expected<ShellResult, CommandError>;

// Answers every run with `outcome`, and records what it was asked to run.
class ScriptedRunner final : public CommandRunning {
public:
    explicit ScriptedRunner(Outcome outcome)
        : m_outcome(std::move(outcome)) {}

    // Stores each argument before returning, so a test reads what the last call asked for; the
    // fields are mutable because run is const in the interface.
    Result run(QString exe, QStringList args, runtime::Seconds timeout, StopPolicy stop,
               std::optional<RecoveryLockHandle> holding,
               runtime::CancellationToken) const override {
        this->exe = exe;
        this->args = args;
        this->timeout = timeout;
        this->stop = stop;
        this->holding = holding.has_value();
        co_return m_outcome;
    }

    mutable QString exe;
    mutable QStringList args;
    mutable runtime::Seconds timeout{0};
    mutable std::optional<StopPolicy> stop;
    mutable bool holding = false;

private:
    Outcome m_outcome;
};

// The application's runner with a time-out of half a second, whatever the caller asks.
class ImpatientRunner final : public CommandRunning {
public:
    // Ignores the requested time-out and passes 0.5 s to the real runner, so a hanging sudo is
    // given up on in half a second rather than after the probe's five-second limit.
    Result run(QString exe, QStringList args, runtime::Seconds, StopPolicy stop,
               std::optional<RecoveryLockHandle> holding,
               runtime::CancellationToken cancel) const override {
        auto run = m_runner.run(std::move(exe), std::move(args), runtime::Seconds(0.5), stop,
                                std::move(holding), std::move(cancel));
        co_return co_await run;
    }

private:
    CancellableCommand m_runner;
};

// Blocks on the coroutine until isInstalled finishes, giving the tests a plain bool.
bool probe(const CommandRunning& runner) {
    return QCoro::waitFor(SudoersRule::isInstalled(runner));
}

// Probes through the application's real runner, so the result depends on the simulated machine's
// sudo and on whatever rule file is in place.
bool probe() {
    const CancellableCommand runner;
    return probe(runner);
}

} // namespace

TEST(SudoersRule, AsksSudoToListThePmsetCommandAndTrustsOnlyStatusZero) {
    struct Case {
        Outcome outcome;
        bool installed;
    };
    // Only a clean exit with status 0 means the rule exists; a non-zero status such as a refused
    // password prompt, a failed launch and a time-out all read as not installed.
    const std::vector<Case> cases = {
        {ShellResult{0, "", ""}, true},
        {ShellResult{1, "", "sudo: a password is required\n"}, false},
        {std::unexpected(CommandError(ShellError::launchFailed("/usr/bin/sudo", "missing"))),
         false},
        {std::unexpected(
             CommandError(ShellTimeoutError::timedOut("/usr/bin/sudo", runtime::Seconds(5)))),
         false},
    };
    for (const auto& c : cases) {
        const ScriptedRunner runner(c.outcome);
        EXPECT_EQ(probe(runner), c.installed);
        EXPECT_TRUE(runner.exe.endsWith("/usr/bin/sudo")) << runner.exe.toStdString();
        // -n keeps sudo from prompting, and -l followed by a full command only reports whether
        // that command is permitted instead of running it.
        EXPECT_EQ(runner.args,
                  (QStringList{"-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "0"}));
        EXPECT_EQ(runner.timeout, runtime::Seconds(5.0));
        EXPECT_EQ(runner.stop, StopPolicy::terminateThenKill()) << "a hanging sudo is killed";
        // The probe must not hold a recovery lock while it asks sudo.
        EXPECT_FALSE(runner.holding);
    }
}

class SudoersRuleMachineTest : public ::testing::Test {
protected:
    // A simulated machine that failed to set up reports a non-empty error, and each test stops
    // here.
    void SetUp() override {
        ASSERT_EQ(machine.error(), "");
        ASSERT_TRUE(home.isValid());
    }

    testkit::SimulatedMachine machine;
    QTemporaryDir home;
};

TEST_F(SudoersRuleMachineTest, ASudoThatHangsIsKilledAndCountsAsNoRule) {
    // Makes the simulated sudo hang; a return of 0 means the fault was accepted.
    ASSERT_EQ(machine.sim({"fault", "sudo", R"({"hang":true})"}), 0);
    EXPECT_FALSE(probe(ImpatientRunner()));
}

TEST_F(SudoersRuleMachineTest, IsInstalledOnlyAfterTheInstallScriptRan) {
    const QString sourceDir = QStringLiteral(WYNDLARK_SOURCE_DIR);
    // Before the install, neither the probe nor the live coverage source sees a rule.
    EXPECT_FALSE(probe());
    EXPECT_FALSE(QCoro::waitFor(HelperCoverageSource::live().sudoersRule()));

    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script is pointed at the temporary home and at the simulated machine's root, so the
    // bundle and the sudoers file land there.
    environment.insert("WYNDLARK_HOME", home.path());
    environment.insert("WYNDLARK_PLATFORM_ROOT", machine.root());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    const QString buildDir = QFileInfo(QString::fromUtf8(build::kBuildBundle)).absolutePath();
    install.start("/bin/bash", {sourceDir + "/scripts/install.sh", "--build-dir", buildDir});
    // Gives the script up to 120 s; if it exits non-zero, its merged output is printed with the
    // failure.
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    EXPECT_TRUE(probe());
    EXPECT_TRUE(QCoro::waitFor(HelperCoverageSource::live().sudoersRule()));

    // The bundle is in place and signed; the daemon inside it is signed as the helper.
    const QString bundle = home.path() + "/Wyndlark.app";
    const auto app = CodeRequirement::verify(bundle, HelperConstants::clientRequirement());
    EXPECT_TRUE(app.has_value()) << app.error().description().toStdString();
    const auto helper = CodeRequirement::verify(bundle + "/Contents/MacOS/WyndlarkHelper",
                                                HelperConstants::helperRequirement());
    EXPECT_TRUE(helper.has_value()) << helper.error().description().toStdString();

    // The rule lets this user run the four commands the guards run, and nothing broader.
    const QString rule = machine.path("/etc/sudoers.d/wyndlark");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(rule).constData(), &status), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so the file must be
    // exactly read-only for owner and group.
    EXPECT_EQ(status.st_mode & 07777, 0440u);
    const auto policy = platform::SudoersPolicy::read(rule, ::getuid());
    ASSERT_TRUE(policy.has_value());
    const QString user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    for (const QStringList& allowed :
         {QStringList{"-a", "disablesleep", "1"}, QStringList{"-a", "disablesleep", "0"},
          QStringList{"-b", "lowpowermode", "1"}, QStringList{"-b", "lowpowermode", "0"}}) {
        EXPECT_TRUE(policy->allowsWithoutPassword(user, ::getuid(), "/usr/bin/pmset", allowed));
    }
    // The denied lists cover another pmset flag, no arguments, an extra trailing argument and a
    // different setting, so the rule has to match the whole argument list.
    for (const QStringList& denied :
         {QStringList{"-g"}, QStringList{}, QStringList{"-a", "disablesleep", "1", "x"},
          QStringList{"-a", "sleep", "0"}}) {
        EXPECT_FALSE(policy->allowsWithoutPassword(user, ::getuid(), "/usr/bin/pmset", denied));
    }
    // A different executable with no arguments must be refused as well.
    EXPECT_FALSE(policy->allowsWithoutPassword(user, ::getuid(), "/bin/sh", {}));
}

} // namespace wyndlark
