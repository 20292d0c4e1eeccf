/*
 * Tests the parsing of pmset output, the error descriptions, and PmsetSleepGuard. The guard
 * changes sleep and Low Power Mode through "sudo -n pmset" on a simulated machine and reads a
 * disable back after a settle delay. The fixture takes the recovery lock in SetUp, hands its Held
 * to every change, and releases it in TearDown. A manual clock lets the guard's 5 s settle delay
 * pass at once. Faults injected into the simulated pmset cover a setting that reverts, unreadable
 * output, a failing status, and a command that ignores SIGTERM.
 */
#include "app/sleep/PmsetSleepGuard.h"
#include "app/process/CancellableCommand.h"
#include "app/sleep/PmsetOutput.h"
#include "platform/machine/PowerSettings.h"
#include "runtime/Sleep.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

namespace wyndlark {
namespace {

using testkit::finish;

using Reading = std::optional<bool>;
using runtime::Seconds;

// The rule scripts/install.sh writes, for the user running the tests.
void installRule(const testkit::SimulatedMachine& machine) {
    // Allows exactly the four pmset changes the guard makes, and nothing else, to run as root
    // without a password. The file gets sudoers' read-only mode 0440.
    testkit::writeFile(machine.path("/etc/sudoers.d/wyndlark"),
                       "root ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, "
                       "/usr/bin/pmset -a disablesleep 0, /usr/bin/pmset -b lowpowermode 1, "
                       "/usr/bin/pmset -b lowpowermode 0\n",
                       0440);
}

} // namespace

// The first line whose first field is exactly "SleepDisabled" decides, and its value must be 0 or
// 1. "SleepDisabledX" is a different key, so the later line decides in that case.
TEST(PmsetOutput, ReadsSleepDisabledFromTheFirstLineThatHasIt) {
    struct Case {
        QString output;
        Reading expected;
    };
    const std::vector<Case> cases = {
        {"System-wide power settings:\n SleepDisabled\t\t1\nCurrently in use:\n", true},
        {"SleepDisabled 0\n", false},
        {"SleepDisabled\n", std::nullopt},
        {"SleepDisabled yes\n", std::nullopt},
        // The first line that has the key decides, even when it is unreadable.
        {"SleepDisabled 2\nSleepDisabled 1\n", std::nullopt},
        {"SleepDisabledX 1\nSleepDisabled 1\n", true},
        {" standby 1\n sleep 1\n", std::nullopt},
        {"", std::nullopt},
        // Every line end the system knows separates lines.
        {QStringLiteral("a 1\u2028SleepDisabled 1"), true},
        {QStringLiteral("a 1\u0085SleepDisabled 1\u2029b 2"), true},
        {"a 1\vSleepDisabled 1\fb\r", true},
        // Any horizontal white space is trimmed, but only spaces and tabs separate fields.
        {QStringLiteral("\u00a0SleepDisabled 1\u3000\t"), true},
        {QStringLiteral("SleepDisabled\u3000 1"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PmsetOutput::sleepDisabled(c.output), c.expected) << c.output.toStdString();
    }
}

// Only lines under a "Battery Power:" header count, up to the next header. A lowpowermode line
// beats an earlier powermode line. powermode 2 is rejected with a reason rather than read as on or
// off.
TEST(PmsetOutput, ReadsLowPowerModeFromTheBatterySectionOnly) {
    struct Case {
        QString output;
        std::expected<bool, QString> expected;
    };
    const auto unreadable = [](const char* why) { return std::unexpected(QString(why)); };
    const auto noLine = unreadable("no lowpowermode or powermode line under Battery Power");
    const std::vector<Case> cases = {
        {"Battery Power:\n powermode 0\n lowpowermode 1\nAC Power:\n lowpowermode 0\n", true},
        {"Battery Power:\n lowpowermode 0\n", false},
        {"Battery Power:\n powermode 1\n", true},
        {"Battery Power:\n powermode 2\n",
         unreadable("powermode 2 under Battery Power is High Power, not Low Power Mode on or off")},
        {"AC Power:\n lowpowermode 1\nBattery Power:\n sleep 1\n", noLine},
        {"Battery Power:\n sleep 1\nUPS Power:\n lowpowermode 1\n", noLine},
        {"Battery Power:\n lowpowermode\n",
         unreadable("lowpowermode under Battery Power has no value, not 0 or 1")},
        {"Battery Power:\n lowpowermode 5\n",
         unreadable("lowpowermode under Battery Power has value 5, not 0 or 1")},
        // A lowpowermode line wins over a powermode line before it, but not over a readable one.
        {"Battery Power:\n powermode 1\n lowpowermode 0\n", false},
        {"Battery Power:\n powermode 1\n lowpowermode 7\n",
         unreadable("lowpowermode under Battery Power has value 7, not 0 or 1")},
        // The first occurrence wins, across Battery sections too.
        {"Battery Power:\n lowpowermode 0\nBattery Power:\n lowpowermode 1\n", false},
        {"", noLine},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PmsetOutput::lowPowerMode(c.output), c.expected) << c.output.toStdString();
    }
}

// A description has the command in backticks, its status, and the trimmed output. The install hint
// is added only when the output contains sudo's refusal phrases.
TEST(SleepGuardErrors, DescribeTheCommandStatusOutputAndTheInstallHint) {
    const QString command = "sudo -n /usr/bin/pmset -a disablesleep 1";
    EXPECT_EQ((SleepGuardError{command, 1, "sudo: a password is required\n"}).description(),
              "`sudo -n /usr/bin/pmset -a disablesleep 1` failed with status 1: sudo: a password "
              "is required (run scripts/install.sh to install /etc/sudoers.d/wyndlark)");
    EXPECT_EQ((SleepGuardError{"pmset -g", 1, " pmset: bad\n"}).description(),
              "`pmset -g` failed with status 1: pmset: bad");
    // When the output is only white space, it is dropped along with its colon.
    EXPECT_EQ((SleepGuardError{command, -1, " \n\t"}).description(),
              "`sudo -n /usr/bin/pmset -a disablesleep 1` failed with status -1");
    // The hint is for sudo's own refusals only, and the search is case-sensitive.
    EXPECT_FALSE((SleepGuardError{"x", 1, "Password"}).description().contains("install.sh"));
    EXPECT_TRUE((SleepGuardError{"x", 1, "not in sudoers"}).description().contains("install.sh"));

    EXPECT_EQ(SleepDisableRevertedError{Seconds(5)}.description(),
              "SleepDisabled read 0 again within 5 s of `pmset -a disablesleep 1`; another "
              "process may be resetting it, so closing the lid would still sleep this Mac");
    // Seconds are shown as whole numbers without rounding up, so 5.9 reads as "5".
    EXPECT_TRUE(SleepDisableRevertedError{Seconds(5.9)}.description().contains("within 5 s"));
}

// The guard against the stand-in sudo and pmset of a fresh machine, holding a real recovery lock;
// its settle delay passes on a manual clock.
class PmsetSleepGuardTest : public ::testing::Test {
protected:
    // Stops the test unless the simulated machine came up and the recovery lock could be taken.
    void SetUp() override {
        ASSERT_EQ(machine.error(), "");
        auto acquired = finish(lock.acquire(runtime::Seconds(0), runtime::Seconds(0.05)));
        ASSERT_TRUE(acquired.has_value());
        held.emplace(*acquired);
    }
    void TearDown() override {
        if (held) {
            held->handle().release();
        }
    }

    // Counts the recorded runs of command whose arguments match exactly.
    std::size_t runs(const QString& command, const QStringList& arguments) const {
        auto entries = machine.commands(command);
        return static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(),
                          [&](const auto& e) { return e.arguments == arguments; }));
    }

    // Reads the setting straight from the simulated machine's power settings, bypassing the guard.
    bool sleepDisabled() const {
        return platform::PowerSettings::read(machine.root())->sleepDisabled;
    }

    // Runs a task of the guard to its end, letting the settle delay pass whenever it is waited.
    template <typename T>
    T run(QCoro::Task<T> task) {
        // Each time the task waits, the clock is advanced 5 s, which is the guard's settle delay,
        // and waits counts these waits.
        return testkit::finishAdvancing(std::move(task), clock, Seconds(5), &waits);
    }

    testkit::SimulatedMachine machine;
    QTemporaryDir dir;
    RecoveryLock lock{dir.filePath(".recovery.lock")};
    std::optional<RecoveryLock::Held> held;
    runtime::ManualClock clock;
    CancellableCommand runner;
    int waits = 0;
    // From the later tests: a 20 s time-out, a 3 s grace period and a 5 s settle delay, all timed
    // on the manual clock.
    PmsetSleepGuard guard{
        "/usr/bin/sudo", "/usr/bin/pmset", Seconds(20), Seconds(3), Seconds(5), clock, runner};
};

// A disable runs sudo once, waits once, and reads back once with "pmset -g"; isSleepDisabled then
// adds its own read.
TEST_F(PmsetSleepGuardTest, ChangesThroughSudoAndReadsADisableBackOnce) {
    installRule(machine);
    ASSERT_TRUE(run(guard.setSleepDisabled(true, *held, {})).has_value());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_EQ(runs("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}), 1u);
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 1u);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(run(guard.isSleepDisabled({})), true);

    // Allowing sleep again is not read back.
    ASSERT_TRUE(run(guard.setSleepDisabled(false, *held, {})).has_value());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 2u) << "one more for isSleepDisabled only";
    EXPECT_EQ(waits, 1);

    ASSERT_TRUE(run(guard.setLowPowerMode(true, *held, {})).has_value());
    EXPECT_EQ(run(guard.isLowPowerModeOn({})), true);
    EXPECT_EQ(runs("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-b", "lowpowermode", "1"}), 1u);
}

// Advancing 4.9 s leaves the read-back pending; the last 0.1 s, reaching the full 5 s, lets it
// run.
TEST_F(PmsetSleepGuardTest, ReadsADisableBackOnlyOnceTheSettleDelayHasPassed) {
    installRule(machine);
    std::optional<std::expected<void, SleepGuardFailure>> result;
    auto running = testkit::storeResult(guard.setSleepDisabled(true, *held, {}), result);
    // Waits until the guard has started its settle wait, so that the advances apply to that wait.
    ASSERT_TRUE(testkit::pumpUntil([&] { return clock.pendingCount() > 0; }));
    clock.advance(Seconds(4.9));
    // Gives the guard 200 ms to finish too early, which it must not do.
    testkit::pumpUntil([&] { return result.has_value(); }, std::chrono::milliseconds(200));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 0u) << "not read back before the delay";
    clock.advance(Seconds(0.1));
    ASSERT_TRUE(testkit::pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 1u);
}

// Without the rule, sudo refuses with status 1. Nothing changes and nothing is read back.
TEST_F(PmsetSleepGuardTest, WithoutTheRuleFailsWithSudosRefusalAndTheInstallHint) {
    const auto result = run(guard.setSleepDisabled(true, *held, {}));
    ASSERT_FALSE(result.has_value());
    const auto* error = result.error().as<SleepGuardError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status, 1);
    EXPECT_EQ(error->description(),
              "`sudo -n /usr/bin/pmset -a disablesleep 1` failed with status 1: sudo: a password "
              "is required (run scripts/install.sh to install /etc/sudoers.d/wyndlark)");
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 0u);
}

// The fault resets the setting 0.05 s after the disable in real time. The slow guard waits 0.2 s
// on the live clock, reads 0, and reports that the disable was reverted within that delay.
TEST_F(PmsetSleepGuardTest, ReportsADisableThatDidNotHoldOrCannotBeRead) {
    installRule(machine);
    // Something on the machine resets the setting before the settle delay is over.
    machine.setFault("pmset",
                     R"({"args":["-a","disablesleep","1"],"revertSleepDisabledAfter":0.05})");
    // Real time must pass for that, so this guard waits its settle delay on the live clock.
    const PmsetSleepGuard slow{"/usr/bin/sudo", "/usr/bin/pmset",       Seconds(20), Seconds(3),
                               Seconds(0.2),    runtime::Clock::live(), runner};
    const auto reverted = QCoro::waitFor(slow.setSleepDisabled(true, *held, {}));
    ASSERT_FALSE(reverted.has_value());
    EXPECT_EQ(reverted.error(), SleepGuardFailure(SleepDisableRevertedError{Seconds(0.2)}));

    // A "pmset -g" that succeeds but gives no 0 or 1 fails the disable, with status 0 and the
    // reason.
    machine.setFault("pmset", R"({"args":["-g"],"status":0,"stdout":"SleepDisabled maybe\n"})");
    const auto unreadable = run(guard.setSleepDisabled(true, *held, {}));
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(unreadable.error(),
              SleepGuardFailure(SleepGuardError{
                  "pmset -g", 0,
                  "no SleepDisabled line reading 0 or 1, so `pmset -a disablesleep 1` could not "
                  "be read back"}));
    // The plain reading counts an unreadable answer as false.
    EXPECT_EQ(run(guard.isSleepDisabled({})), false);
}

// The first fault applies once to "-g custom" and reports High Power. The second makes every other
// "-g" run fail with status 3. isLowPowerModeOn reads through "pmset -g custom".
TEST_F(PmsetSleepGuardTest, ReadingsFailWithPmsetsStatusOrTheUnreadableReason) {
    machine.setFault("pmset", R"([{"args":["-g","custom"],"times":1,"status":0,
                                   "stdout":"Battery Power:\n powermode 2\n"},
                                  {"args":["-g"],"status":3,"stderr":"pmset: no power\n"}])");
    const auto highPower = run(guard.isLowPowerModeOn({}));
    ASSERT_FALSE(highPower.has_value());
    EXPECT_EQ(highPower.error(),
              SleepGuardFailure(SleepGuardError{
                  "pmset -g custom", 0,
                  "powermode 2 under Battery Power is High Power, not Low Power Mode on or off"}));
    // The fault for "-g" matches "-g custom" too, as a prefix of its arguments.
    const auto custom = run(guard.isLowPowerModeOn({}));
    ASSERT_FALSE(custom.has_value());
    EXPECT_EQ(custom.error(),
              SleepGuardFailure(SleepGuardError{"pmset -g custom", 3, "pmset: no power\n"}));
    // isSleepDisabled reads through plain "pmset -g" and gets the same failure.
    const auto sleep = run(guard.isSleepDisabled({}));
    ASSERT_FALSE(sleep.has_value());
    EXPECT_EQ(sleep.error(),
              SleepGuardFailure(SleepGuardError{"pmset -g", 3, "pmset: no power\n"}));
}

// pmset ignores SIGTERM and runs for 0.5 s, longer than the hasty guard's 0.3 s time-out and 0.2 s
// grace. The change fails as CommandStillRunningError, and the lock stays taken until pmset exits.
TEST_F(PmsetSleepGuardTest, APrivilegedChangeLeftRunningKeepsTheRecoveryLock) {
    installRule(machine);
    machine.setFault("pmset",
                     R"({"args":["-a","disablesleep","1"],"ignoreSigterm":true,"delay":0.5})");
    // The time-out and the grace pass on the test's clock, once pmset runs and ignores SIGTERM.
    const CancellableCommand timedByTest(clock);
    const PmsetSleepGuard hasty{"/usr/bin/sudo", "/usr/bin/pmset", Seconds(0.3),
                                Seconds(0.2),    Seconds(5),       clock,
                                timedByTest};
    std::optional<std::expected<void, SleepGuardFailure>> result;
    auto running = testkit::storeResult(hasty.setSleepDisabled(true, *held, {}), result);
    // Advancing only once pmset runs and ignores SIGTERM ensures that the time-out's signal
    // reaches that process.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        const auto runs = machine.commands("/usr/bin/pmset");
        return !runs.empty() && testkit::ignoresSignal(runs.front().pid, SIGTERM);
    }));
    // The first advance passes the time-out and the second passes the grace period.
    clock.advance(Seconds(0.3));
    clock.advance(Seconds(0.2));
    ASSERT_TRUE(testkit::pumpUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->has_value());
    const auto* command = result->error().as<CommandError>();
    ASSERT_NE(command, nullptr);
    const auto* stillRunning = command->as<CommandStillRunningError>();
    ASSERT_NE(stillRunning, nullptr) << result->error().description().toStdString();

    // sudo replaced itself with pmset, which kept the lock as its standard input.
    held->handle().release();
    // While pmset still holds the lock, it cannot be taken.
    EXPECT_FALSE(finish(lock.acquire(Seconds(0), Seconds(0.05))).has_value());
    QCoro::waitFor(stillRunning->command->waitUntilExit());
    // Once pmset exits with status 0, the lock is free again and the disable has taken effect.
    EXPECT_EQ(stillRunning->command->status(), 0);
    auto again = finish(lock.acquire(Seconds(0), Seconds(0.05)));
    ASSERT_TRUE(again.has_value());
    again->handle().release();
    EXPECT_TRUE(sleepDisabled());
}

} // namespace wyndlark
