/*
 * Tests HelperAwareSleepGuard, which makes sleep and low-power changes through a privileged daemon
 * and uses a sudo-based PmsetSleepGuard instead when the daemon can't be used. One fixture pairs
 * the guard with a fake transport that records every call and answers as scripted, plus a fake
 * registration that sets whether the daemon counts as enabled. A second fixture runs the build's
 * real daemon binary. Both start from a simulated machine with the sudoers rule, a held recovery
 * lock and a recording log sink. They run guard tasks on a manual clock so that settle delays pass
 * without real waiting, and they check the recorded daemon calls, sudo and pmset runs, and waits.
 */
#include "app/sleep/HelperAwareSleepGuard.h"
#include "app/process/CancellableCommand.h"
#include "app/sleep/SMAppServiceHelperDaemon.h"
#include "app/sleep/XPCHelperTransport.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "platform/AppService.h"
#include "platform/UnifiedLog.h"
#include "platform/machine/PowerSettings.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/QtPrinters.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;

using runtime::WallTime;

// What the guard asked of the daemon.
struct Call {
    QString method;
    // Absent for calls that carry no on/off value, namely renewLease and revertHeld.
    std::optional<bool> flag;
    // The deadline in seconds since 1970, or absent when the call carried none.
    std::optional<double> deadline;
    // Defaulted equality lets the tests compare whole recorded call lists at once.
    bool operator==(const Call&) const = default;
};

// A daemon that records every call and answers as scripted: with `reply`, or unreachable when it
// is absent. A change it answers with status 0 is made on the machine, as the daemon would.
class FakeTransport final : public HelperTransport {
public:
    // This state is shared through a shared_ptr, so a test can change the scripted reply and read
    // the calls while the guard keeps using the transport.
    struct State {
        std::vector<Call> calls;
        // Resetting this to nullopt makes every later call unreachable. The default reply is the
        // accepted case the tests rely on, and it lets the change land on the machine.
        std::optional<HelperReply> reply = HelperReply{};
        // The simulated machine root that accepted changes are written under;
        // HelperAwareSleepGuardTest::SetUp fills it in.
        QString root;
    };

    explicit FakeTransport(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}

    // Ping always answers 2; no test scripts it.
    Result<std::int64_t> ping() const override { co_return 2; }
    Result<HelperReply> setSleepDisabled(bool disabled,
                                         std::optional<WallTime> deadline) const override {
        co_return answer({"setSleepDisabled", disabled, seconds(deadline)},
                         [disabled](auto& s) { s.sleepDisabled = disabled; });
    }
    Result<HelperReply> setLowPowerMode(bool on, std::optional<WallTime> deadline) const override {
        co_return answer({"setLowPowerMode", on, seconds(deadline)},
                         [on](auto& s) { s.lowPowerOnBattery = on; });
    }
    Result<HelperReply> renewLease(WallTime deadline) const override {
        // renewLease always has a deadline, so it is converted directly, without the optional
        // helper.
        co_return answer({"renewLease", std::nullopt, runtime::secondsSince1970(deadline)});
    }
    Result<HelperReply> revertHeld() const override {
        co_return answer({"revertHeld", std::nullopt, std::nullopt});
    }

private:
    static std::optional<double> seconds(std::optional<WallTime> deadline) {
        return deadline ? std::optional(runtime::secondsSince1970(*deadline)) : std::nullopt;
    }
    // Records the call before anything else, so even unreachable attempts show up in calls. With
    // no reply scripted it fails as unreachable. Otherwise it applies the change to the machine's
    // power settings only for a status-0 reply, and it returns the scripted reply either way; the
    // result of the update is discarded.
    std::expected<HelperReply, HelperUnreachableError>
    answer(Call call, std::function<void(platform::PowerSettings&)> change = {}) const {
        m_state->calls.push_back(std::move(call));
        if (!m_state->reply) {
            return std::unexpected(HelperUnreachableError{"the connection was invalidated"});
        }
        if (m_state->reply->status == 0 && change) {
            (void)platform::PowerSettings::update(m_state->root, change);
        }
        return *m_state->reply;
    }

    std::shared_ptr<State> m_state;
};

// The daemon's registration as the test sets it; the guard only reads it.
class FakeRegistration final : public LoginItemServicing {
public:
    // The tests switch `current` between calls to steer the guard between the daemon and sudo.
    LoginItemStatus status() const override { return current; }
    // Registering, unregistering or opening settings fails the test, because the guard may only
    // read the status.
    std::expected<void, platform::ServiceManagementError> registerService() const override {
        ADD_FAILURE() << "the guard never registers the daemon";
        return {};
    }
    std::expected<void, platform::ServiceManagementError> unregister() const override {
        ADD_FAILURE() << "the guard never unregisters the daemon";
        return {};
    }
    void openSystemSettingsLoginItems() const override { ADD_FAILURE(); }

    // Starts as Enabled, so the daemon is used unless a test changes this.
    LoginItemStatus current = LoginItemStatus::Enabled{};
};

// Writes a sudoers rule that allows exactly the four pmset commands the sudo guard runs, with mode
// 0440, the usual mode for sudoers files.
void installRule(const testkit::SimulatedMachine& machine) {
    testkit::writeFile(machine.path("/etc/sudoers.d/wyndlark"),
                       "root ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1, "
                       "/usr/bin/pmset -a disablesleep 0, /usr/bin/pmset -b lowpowermode 1, "
                       "/usr/bin/pmset -b lowpowermode 0\n",
                       0440);
}

// A machine with the sudoers rule, a held recovery lock, a recorded log and its own home, and the
// sudo guard on it, whose settle delay passes on a manual clock.
class SleepGuardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(machine.error(), "");
        installRule(machine);
        // Points the app's home inside the temporary directory; TearDown unsets it again.
        qputenv("WYNDLARK_HOME", QFile::encodeName(dir.filePath("home")));
        // Keeps the previous sink so that TearDown can restore it.
        previousSink = platform::UnifiedLog::setSink(log);
        auto acquired = finish(lock.acquire(runtime::Seconds(0), runtime::Seconds(0.05)));
        // Each guard call takes a RecoveryLock::Held, so the test stops here if the lock can't be
        // taken.
        ASSERT_TRUE(acquired.has_value());
        held.emplace(*acquired);
    }
    void TearDown() override {
        platform::UnifiedLog::setSink(previousSink);
        qunsetenv("WYNDLARK_HOME");
    }

    // Counts the machine's recorded runs of a command. With no arguments given, every run counts;
    // otherwise only runs whose arguments match exactly are counted.
    std::size_t runs(const QString& command, const QStringList& arguments = {}) const {
        auto entries = machine.commands(command);
        return static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(), [&](const auto& e) {
                return arguments.isEmpty() || e.arguments == arguments;
            }));
    }
    bool sleepDisabled() const {
        return platform::PowerSettings::read(machine.root())->sleepDisabled;
    }
    // Runs a task of a guard to its end, letting the settle delay pass whenever it is waited.
    template <typename T>
    T run(QCoro::Task<T> task) {
        // The clock is advanced on each wait and `waits` records how many happened, which is how
        // the tests count settle delays.
        return testkit::finishAdvancing(std::move(task), clock, runtime::Seconds(5), &waits);
    }

    testkit::SimulatedMachine machine;
    QTemporaryDir dir;
    // Declared after `dir` because its path is taken from `dir` during construction.
    RecoveryLock lock{dir.filePath(".recovery.lock")};
    std::optional<RecoveryLock::Held> held;
    std::shared_ptr<platform::RecordingLogSink> log =
        std::make_shared<platform::RecordingLogSink>();
    std::shared_ptr<platform::UnifiedLogSink> previousSink;
    int waits = 0;
    runtime::ManualClock clock;
    CancellableCommand runner;
    // Declared after the clock and runner it refers to, so both exist when it is constructed.
    PmsetSleepGuard sudo{"/usr/bin/sudo",
                         "/usr/bin/pmset",
                         runtime::Seconds(20),
                         runtime::Seconds(3),
                         runtime::Seconds(5),
                         clock,
                         runner};
};

class HelperAwareSleepGuardTest : public SleepGuardFixture {
protected:
    void SetUp() override {
        SleepGuardFixture::SetUp();
        // The fake daemon writes accepted changes under the same root that sleepDisabled() reads.
        daemon->root = machine.root();
    }

    std::shared_ptr<FakeTransport::State> daemon = std::make_shared<FakeTransport::State>();
    FakeRegistration registration;
    // `daemon` is declared before `transport`, and `transport` and `registration` before `guard`,
    // so each object exists before the one that takes it.
    FakeTransport transport{daemon};
    HelperAwareSleepGuard guard{sudo, transport, registration};
    // The .25 fraction checks that the deadline reaches the daemon's calls without rounding.
    const WallTime deadline = runtime::wallTime(1800000000.25);
};

} // namespace

// holdLease sends renewLease with the deadline, and the later disable repeats that same deadline.
// The guard does one settle wait and one pmset -g read-back itself, and sudo is never run.
TEST_F(HelperAwareSleepGuardTest, DisablesThroughTheDaemonWithTheLeaseDeadlineAndReadsBackOnce) {
    ASSERT_TRUE(run(guard.holdLease(deadline)).has_value());
    ASSERT_TRUE(run(guard.setSleepDisabled(true, *held, {})).has_value());
    EXPECT_EQ(daemon->calls, (std::vector<Call>{{"renewLease", std::nullopt, 1800000000.25},
                                                {"setSleepDisabled", true, 1800000000.25}}));
    EXPECT_TRUE(sleepDisabled());
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 1u);
    EXPECT_EQ(runs("/usr/bin/sudo"), 0u);

    // Allowing sleep again carries no deadline and is not read back.
    ASSERT_TRUE(run(guard.setSleepDisabled(false, *held, {})).has_value());
    EXPECT_EQ(daemon->calls.back(), (Call{"setSleepDisabled", false, std::nullopt}));
    EXPECT_EQ(waits, 1);
    // The pmset total stays at 1, so allowing sleep added no pmset run on the application's side.
    EXPECT_EQ(runs("/usr/bin/pmset"), 1u);
}

TEST_F(HelperAwareSleepGuardTest, FallsBackToSudoOnlyWhenTheDaemonIsUnreachable) {
    ASSERT_TRUE(run(guard.holdLease(deadline)).has_value());
    // From here on, every daemon call fails as unreachable, so the guard falls back to sudo.
    daemon->reply.reset();
    ASSERT_TRUE(run(guard.setSleepDisabled(true, *held, {})).has_value());
    EXPECT_TRUE(sleepDisabled());
    EXPECT_EQ(runs("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}), 1u);
    EXPECT_EQ(waits, 1) << "the sudo guard's own read-back only";
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 1u);
    EXPECT_EQ(log->messages().back(), "the privileged helper is not reachable: the connection was "
                                      "invalidated; trying the sudoers rule instead");

    // A refusal is final.
    daemon->reply = HelperReply{-2, "deadline refused: alreadyPassed"};
    // The daemon is reachable but refuses, so the guard returns the error instead of trying sudo;
    // the description names the helper command and its status.
    const auto refused = run(guard.setSleepDisabled(true, *held, {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(),
              "`helper pmset -a disablesleep 1` failed with status -2: deadline refused: "
              "alreadyPassed");
    daemon->reply = HelperReply{1, "pmset: no"};
    const auto pmsetFailed = run(guard.setLowPowerMode(false, *held, {}));
    ASSERT_FALSE(pmsetFailed.has_value());
    EXPECT_EQ(pmsetFailed.error(),
              SleepGuardFailure(SleepGuardError{"helper pmset -b lowpowermode 0", 1, "pmset: no"}));
    // Still only one sudo run: the unreachable case above was the only one that used sudo.
    EXPECT_EQ(runs("/usr/bin/sudo"), 1u);
}

TEST_F(HelperAwareSleepGuardTest, UsesSudoWhenTheDaemonIsNotEnabled) {
    // Turning something on through the daemon needs the deadline of an earlier holdLease.
    const auto noDeadline = run(guard.setLowPowerMode(true, *held, {}));
    ASSERT_FALSE(noDeadline.has_value());
    EXPECT_EQ(noDeadline.error(),
              SleepGuardFailure(SleepGuardError{
                  "helper pmset -b lowpowermode 1", -1,
                  "not run: no lease deadline was set (holdLease) before turning it on"}));
    // The missing deadline is caught before the daemon is called at all.
    EXPECT_TRUE(daemon->calls.empty());

    // Every status other than Enabled sends the change through sudo, which needs no lease
    // deadline.
    for (const LoginItemStatus& other : {LoginItemStatus(LoginItemStatus::NotRegistered{}),
                                         LoginItemStatus(LoginItemStatus::RequiresApproval{}),
                                         LoginItemStatus(LoginItemStatus::NotFound{}),
                                         LoginItemStatus(LoginItemStatus::Unknown{7})}) {
        registration.current = other;
        ASSERT_TRUE(run(guard.setLowPowerMode(true, *held, {})).has_value())
            << other.description().toStdString();
    }
    EXPECT_EQ(runs("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-b", "lowpowermode", "1"}), 4u);
    // All four sudo runs are that exact low-power command and nothing else.
    EXPECT_EQ(runs("/usr/bin/sudo"), 4u);

    // holdLease keeps the deadline without asking a daemon that waits for approval.
    registration.current = LoginItemStatus::RequiresApproval{};
    ASSERT_TRUE(run(guard.holdLease(deadline)).has_value());
    // No renewLease is sent while approval is pending.
    EXPECT_TRUE(daemon->calls.empty());
    registration.current = LoginItemStatus::Enabled{};
    ASSERT_TRUE(run(guard.setLowPowerMode(true, *held, {})).has_value());
    // Once the status is Enabled, the deadline kept by the earlier holdLease is sent with the
    // change.
    EXPECT_EQ(daemon->calls, (std::vector<Call>{{"setLowPowerMode", true, 1800000000.25}}));
}

TEST_F(HelperAwareSleepGuardTest, LeaseCallsLogAnUnreachableDaemonAndFailOnARefusal) {
    daemon->reply.reset();
    // With the daemon unreachable, holdLease and revertOrphanedLease still succeed and only log.
    ASSERT_TRUE(run(guard.holdLease(deadline)).has_value());
    ASSERT_TRUE(run(guard.revertOrphanedLease(*held)).has_value());
    EXPECT_EQ(log->messages(),
              (std::vector<QString>{
                  "helper lease not renewed: the helper is not reachable; it keeps the deadline "
                  "it has",
                  "the privileged helper is not reachable: the connection was invalidated; an "
                  "orphaned contract, if any, stays until its deadline"}));
    for (const auto& entry : log->entries()) {
        EXPECT_EQ(entry.level, LogLevel::error);
    }

    daemon->reply = HelperReply{-6, "pmset could not put the change back"};
    // With a reachable daemon, a refused revertHeld comes back as an error with the daemon's
    // status and message.
    EXPECT_EQ(run(guard.revertOrphanedLease(*held)).error(),
              SleepGuardFailure(
                  SleepGuardError{"helper revertHeld", -6, "pmset could not put the change back"}));
    daemon->reply = HelperReply{-2, "deadline refused: tooFar"};
    EXPECT_EQ(
        run(guard.holdLease(deadline)).error(),
        SleepGuardFailure(SleepGuardError{"helper renewLease", -2, "deadline refused: tooFar"}));

    // With the daemon not registered, revertOrphanedLease succeeds without calling it.
    registration.current = LoginItemStatus::NotRegistered{};
    daemon->calls.clear();
    ASSERT_TRUE(run(guard.revertOrphanedLease(*held)).has_value());
    EXPECT_TRUE(daemon->calls.empty());
}

// The guard against the real daemon process of the build, registered and enabled on a fresh
// machine. This test process is the daemon's caller, so it is signed as the application.
class HelperDaemonSleepGuardTest : public SleepGuardFixture {
protected:
    // Signing happens once for the suite, and an empty result means success. Every SetUp checks
    // it, so each test stops early if signing failed.
    static void SetUpTestSuite() { signedAsApp = testkit::signThisProcessAsApp(); }

    void SetUp() override {
        ASSERT_EQ(signedAsApp, "");
        SleepGuardFixture::SetUp();
        // Stores an enabled status for the daemon's plist on the simulated machine, so the
        // registration reads it as enabled.
        ASSERT_TRUE(platform::AppService::setStoredStatus(
            machine.root(), HelperConstants::plistName(), platform::AppService::enabled));
    }
    void TearDown() override {
        // Terminates the daemon and kills it if it hasn't exited within 5 seconds, so no daemon
        // process is left running after the test.
        if (helper.state() != QProcess::NotRunning) {
            helper.terminate();
            if (!helper.waitForFinished(5000)) {
                helper.kill();
                helper.waitForFinished(5000);
            }
        }
        SleepGuardFixture::TearDown();
    }

    // The daemon counts as ready only once a local socket connection to its service path succeeds,
    // with each attempt waiting up to 100 ms.
    void startDaemon() {
        helper.setProgram(QString::fromUtf8(build::kBuildBundle) +
                          QStringLiteral("/Contents/MacOS/WyndlarkHelper"));
        // The daemon's output goes straight to the test's own output.
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start();
        ASSERT_TRUE(helper.waitForStarted(5000));
        const QString socket = HelperWire::socketPath(HelperConstants::machService());
        ASSERT_TRUE(testkit::pumpUntil([&] {
            QLocalSocket probe;
            probe.connectToServer(socket);
            return probe.waitForConnected(100);
        }));
    }

    static inline QString signedAsApp;
    QProcess helper;
    XPCHelperTransport transport = XPCHelperTransport::standard();
    SMAppServiceHelperDaemon registration{QString::fromUtf8(build::kBuildBundle)};
    HelperAwareSleepGuard guard{sudo, transport, registration};
};

TEST_F(HelperDaemonSleepGuardTest, DisablesSleepThroughTheDaemonUnderALease) {
    startDaemon();
    // A deadline 600 seconds after the current system time.
    const WallTime end = WallTime(std::chrono::system_clock::now()) + runtime::Seconds(600);
    ASSERT_TRUE(run(guard.holdLease(end)).has_value());
    const auto disabled = run(guard.setSleepDisabled(true, *held, {}));
    ASSERT_TRUE(disabled.has_value()) << disabled.error().description().toStdString();
    EXPECT_TRUE(sleepDisabled());
    // The daemon's lease file, read as any other process would read it.
    const QJsonObject lease =
        QJsonDocument::fromJson(testkit::contentsOf(machine.path("/var/db/wyndlark/lease.json")))
            .object();
    EXPECT_EQ(lease.value("sleepDisabled"), QJsonValue(true));
    // This pmset run, without sudo, is the daemon's own.
    EXPECT_EQ(runs("/usr/bin/pmset", {"-a", "disablesleep", "1"}), 1u);
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 1u) << "read back once, by the application";
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(runs("/usr/bin/sudo"), 0u);

    // Allowing sleep again through the real daemon adds no wait and no sudo run.
    ASSERT_TRUE(run(guard.setSleepDisabled(false, *held, {})).has_value());
    EXPECT_FALSE(sleepDisabled());
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(runs("/usr/bin/sudo"), 0u);
}

TEST_F(HelperDaemonSleepGuardTest, FallsBackToSudoWhenTheDaemonsSocketIsAbsent) {
    // startDaemon is not called, so there is no socket. Both lease renewal and the disable fall
    // back, as the two log lines below show.
    const WallTime end = WallTime(std::chrono::system_clock::now()) + runtime::Seconds(600);
    ASSERT_TRUE(run(guard.holdLease(end)).has_value());
    const auto disabled = run(guard.setSleepDisabled(true, *held, {}));
    ASSERT_TRUE(disabled.has_value()) << disabled.error().description().toStdString();
    EXPECT_TRUE(sleepDisabled());
    EXPECT_EQ(runs("/usr/bin/sudo", {"-n", "/usr/bin/pmset", "-a", "disablesleep", "1"}), 1u);
    EXPECT_EQ(runs("/usr/bin/pmset", {"-g"}), 1u);
    EXPECT_EQ(log->messages(),
              (std::vector<QString>{
                  "helper lease not renewed: the helper is not reachable; it keeps the deadline "
                  "it has",
                  "the privileged helper is not reachable: the connection was invalidated; "
                  "trying the sudoers rule instead"}));
}

} // namespace wyndlark
