/*
 * Tests BrowserThrottle's relaunch of a browser without backgrounding, its scan of running
 * browsers, and the user-facing explanations of RelaunchOutcome. For the relaunch tests,
 * FakeProcesses sits behind the throttle together with a reader lambda that returns m_args. A
 * relaunch reads the first instance's arguments, terminates every instance, re-checks that they
 * ended, launches with the required switches plus the preserved profile arguments, and waits for
 * the browser to start. Each of these steps can be made to fail on its own and is checked by its
 * outcome and by its single log line in RecordingLogSink. The scan test instead launches looping
 * shell processes on a SimulatedMachine and answers each argument read per pid from a map.
 */
#include "app/apps/BrowserThrottle.h"
#include "platform/UnifiedLog.h"
#include "platform/Workspace.h"
#include "platform/machine/WorkspaceApps.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <map>

namespace wyndlark {
namespace {

// Every relaunch here targets this bundle id, and FakeProcesses expects it in each
// runningInstances and launch call.
const QString kChrome = "com.google.Chrome";
// The two switches the relaunch must put first on the new command line, ahead of the preserved
// profile arguments.
const QStringList kRequired = {"--disable-backgrounding-occluded-windows",
                               "--disable-renderer-backgrounding"};
// Default start identity of each instance. Without one, the throttle refuses to trust what it
// read, as the "no start identity" case shows.
const ProcessIdentity kIdentity{100, 5, "boot"};

// Browser processes of our own making: what runs, what the relief asked, and scripted answers.
class FakeProcesses final : public BrowserProcessControlling {
public:
    // Returned by runningInstances until terminateAndWait flips quitting.
    std::vector<BrowserInstance> instances;
    // What runningInstances gives after the terminate wait.
    std::vector<BrowserInstance> afterQuit;
    // Set by terminateAndWait. A test that relaunches several times on one fake must reset it to
    // false, or the next relaunch sees afterQuit from its very first look.
    bool quitting = false;
    // The answer to every isStillRunning call. False makes the throttle treat the arguments it
    // read as possibly belonging to a process that has gone.
    bool stillRunning = true;
    // The result terminateAndWait reports, independent of what afterQuit later shows.
    bool allEnded = true;
    // Default-constructed, it holds a value, so launch succeeds unless a test stores an error.
    std::expected<void, BrowserProcessError> launched;
    // True means started, false means not running in time, and nullopt means the wait was
    // cancelled.
    std::optional<bool> started = true;

    // One entry per terminateAndWait call, holding the asked pids in order. It stays empty
    // whenever the throttle refuses to quit anything.
    std::vector<std::vector<qint32>> terminated;
    // The argument list of each launch, without the bundle id.
    std::vector<QStringList> launches;

    std::vector<BrowserInstance> runningInstances(const QString& bundleId) override {
        EXPECT_EQ(bundleId, kChrome);
        return quitting ? afterQuit : instances;
    }
    bool isStillRunning(const BrowserInstance&) override { return stillRunning; }
    QCoro::Task<bool> terminateAndWait(std::vector<BrowserInstance> asked,
                                       runtime::Seconds timeout) override {
        // The quit wait must be 10 seconds, the same figure the DidNotQuit log line and
        // explanation quote.
        EXPECT_EQ(timeout, runtime::Seconds(10));
        std::vector<qint32> pids;
        for (const auto& instance : asked) {
            pids.push_back(instance.pid);
        }
        terminated.push_back(pids);
        quitting = true;
        co_return allEnded;
    }
    QCoro::Task<std::expected<void, BrowserProcessError>> launch(QString bundleId,
                                                                 QStringList arguments) override {
        EXPECT_EQ(bundleId, kChrome);
        launches.push_back(arguments);
        // Returns a copy, so the scripted answer survives for later calls.
        co_return std::expected<void, BrowserProcessError>(launched);
    }
    QCoro::Task<std::optional<bool>> waitUntilRunning(QString, runtime::Seconds timeout,
                                                      runtime::CancellationToken) override {
        // The start check after open must be given 5 seconds.
        EXPECT_EQ(timeout, runtime::Seconds(5));
        co_return std::optional<bool>(started);
    }
};

// The process handle is left null because only pid and identity matter to the fake.
BrowserInstance instance(qint32 pid, std::optional<ProcessIdentity> identity = kIdentity) {
    return {pid, nullptr, std::move(identity)};
}

class BrowserThrottleTest : public ::testing::Test {
protected:
    // Routes logging into m_log so each test compares exactly the lines the throttle wrote.
    // TearDown restores the previous sink, which would otherwise keep writing into this fixture's
    // recorder.
    void SetUp() override {
        m_previousSink = platform::UnifiedLog::setSink(m_log);
        reset();
    }
    void TearDown() override { platform::UnifiedLog::setSink(m_previousSink); }

    // A fresh relief over two running instances whose arguments read well.
    void reset() {
        // Clearing the log and the read pids lets the table test call reset inside its loop and
        // still compare whole vectors per case.
        m_log->clear();
        m_read.clear();
        // Split like a shell, the quoted profile directory stays one word. The executable and --x
        // are not profile arguments, so the expected launch keeps only the profile-directory and
        // user-data-dir words.
        m_args =
            QString("/Applications/Chrome '--profile-directory=Profile 1' --user-data-dir=/u --x");
        auto processes = std::make_unique<FakeProcesses>();
        // The raw pointer is taken before ownership moves into the throttle, and it stays valid
        // only while that throttle lives; reset replaces both together.
        m_processes = processes.get();
        m_processes->instances = {instance(11), instance(12)};
        m_throttle = std::make_unique<BrowserThrottle>(
            m_clock,
            [this](qint32 pid) -> QCoro::Task<std::expected<QString, BrowserProcessError>> {
                // Records which pids were read, so a test can show that only the first instance is
                // read.
                m_read.push_back(pid);
                // A copy: QCoro moves from whatever co_return is given, members included.
                co_return std::expected<QString, BrowserProcessError>(m_args);
            },
            std::move(processes));
    }

    // Drives the relaunch coroutine to completion and returns its outcome.
    RelaunchOutcome relaunch() { return testkit::finish(m_throttle->relaunchUnthrottled(kChrome)); }

    runtime::ManualClock m_clock;
    FakeProcesses* m_processes = nullptr;
    std::unique_ptr<BrowserThrottle> m_throttle;
    // The answer of the reader. Tests overwrite it after reset to script a failed or empty read.
    std::expected<QString, BrowserProcessError> m_args;
    std::vector<qint32> m_read;
    std::shared_ptr<platform::RecordingLogSink> m_log =
        std::make_shared<platform::RecordingLogSink>();

private:
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

// Only pid 11, the first instance, is read, yet both 11 and 12 are terminated in a single call.
// The launch carries kRequired, then the two profile words in the order they appeared; the
// executable and --x are dropped.
TEST_F(BrowserThrottleTest, RelaunchesEveryInstanceWithTheFirstOnesProfile) {
    EXPECT_EQ(relaunch(), RelaunchOutcome(RelaunchOutcome::Relaunched{}));
    EXPECT_EQ(m_read, std::vector<qint32>{11});
    EXPECT_EQ(m_processes->terminated, (std::vector<std::vector<qint32>>{{11, 12}}));
    EXPECT_EQ(m_processes->launches,
              (std::vector<QStringList>{
                  kRequired + QStringList{"--profile-directory=Profile 1", "--user-data-dir=/u"}}));
    EXPECT_EQ(m_log->messages(), std::vector<QString>{"relaunched com.google.Chrome unthrottled"});
}

// Each case breaks one thing the argument read depends on. The throttle must then answer
// ArgsUnreadable with the case's detail, never call terminateAndWait, and log one error line
// ending in "not quitting".
TEST_F(BrowserThrottleTest, NothingIsQuitWhenTheArgumentsCannotBeTrusted) {
    using Args = std::expected<QString, BrowserProcessError>;
    struct Case {
        const char* what;
        std::function<void(FakeProcesses&, Args&)> arrange;
        QString detail;
    };
    const Case cases[] = {
        {"no start identity",
         [](FakeProcesses& p, Args&) { p.instances = {instance(11, std::nullopt)}; },
         "the start time of pid 11 could not be read to check them"},
        {"the reader fails",
         [](FakeProcesses&, Args& args) {
             args = std::unexpected(BrowserProcessError{"/proc/11/cmdline could not be read "
                                                        "within 5 s"});
         },
         "/proc/11/cmdline could not be read within 5 s"},
        {"nothing was printed", [](FakeProcesses&, Args& args) { args = QString(" \n\t"); },
         "ps printed nothing for pid 11"},
        {"the process went while it was read",
         [](FakeProcesses& p, Args&) { p.stillRunning = false; },
         "pid 11 exited while they were read, or could not be checked"},
    };
    for (const Case& c : cases) {
        // A fresh throttle and fake per case, so one case's arrangement cannot leak into the next.
        reset();
        c.arrange(*m_processes, m_args);
        EXPECT_EQ(relaunch(), RelaunchOutcome(RelaunchOutcome::ArgsUnreadable{c.detail})) << c.what;
        EXPECT_TRUE(m_processes->terminated.empty()) << c.what;
        EXPECT_EQ(m_log->messages(),
                  std::vector<QString>{"relaunch: could not read args of com.google.Chrome (pid "
                                       "11): " +
                                       c.detail + "; not quitting"})
            << c.what;
        // The refusal is logged at error level, not as a plain notice.
        EXPECT_EQ(m_log->entries().back().level, LogLevel::error);
    }
}

TEST_F(BrowserThrottleTest, EachLaterStepHasItsOwnOutcomeAndLogLine) {
    // No instances at all ends the relaunch before any read or quit.
    m_processes->instances = {};
    EXPECT_EQ(relaunch(), RelaunchOutcome(RelaunchOutcome::NotRunning{}));
    EXPECT_EQ(m_log->messages().back(), "relaunch: com.google.Chrome is not running");

    // The wait failed though the browser has gone by the re-check: still not relaunched.
    m_processes->instances = {instance(11)};
    // The wait reports failure, and afterQuit is empty, so the re-check finds nothing. The outcome
    // is still DidNotQuit, with an empty pid list in the log.
    m_processes->allEnded = false;
    EXPECT_EQ(relaunch(), RelaunchOutcome(RelaunchOutcome::DidNotQuit{}));
    EXPECT_EQ(m_log->messages().back(),
              "relaunch: com.google.Chrome still running after 10 s (pids []); not launching");
    // Here the wait reports success but the re-check still finds 11 and 12. The outcome is
    // DidNotQuit, and the log names both pids.
    m_processes->quitting = false;
    m_processes->allEnded = true;
    m_processes->afterQuit = {instance(11), instance(12)};
    EXPECT_EQ(relaunch(), RelaunchOutcome(RelaunchOutcome::DidNotQuit{}));
    EXPECT_EQ(m_log->messages().back(), "relaunch: com.google.Chrome still running after 10 s "
                                        "(pids [11, 12]); not launching");
    // Neither DidNotQuit case went on to launch.
    EXPECT_TRUE(m_processes->launches.empty());

    m_processes->quitting = false;
    // With afterQuit empty, the relaunch reaches launch, and the scripted error text goes
    // unchanged into both OpenFailed and the log.
    m_processes->afterQuit = {};
    m_processes->launched = std::unexpected(BrowserProcessError{"open exited with status 3"});
    EXPECT_EQ(relaunch(),
              RelaunchOutcome(RelaunchOutcome::OpenFailed{"open exited with status 3"}));
    EXPECT_EQ(m_log->messages().back(),
              "open -b com.google.Chrome failed: open exited with status 3");

    m_processes->quitting = false;
    // Launch succeeds again, but started is false: the browser was not seen running within the 5 s
    // check.
    m_processes->launched = {};
    m_processes->started = false;
    EXPECT_EQ(relaunch(), RelaunchOutcome(RelaunchOutcome::NotRunningAfterOpen{}));
    EXPECT_EQ(m_log->messages().back(),
              "relaunch: com.google.Chrome not running 5 s after open returned");

    m_processes->quitting = false;
    // A cancelled start check gives Cancelled, and the log says it is not reporting.
    m_processes->started = std::nullopt;
    EXPECT_EQ(relaunch(), RelaunchOutcome(RelaunchOutcome::Cancelled{}));
    EXPECT_EQ(m_log->messages().back(), "relaunch: start check for com.google.Chrome cancelled "
                                        "after open returned; not reporting");
}

TEST(RelaunchOutcomeTest, ExplainsWhatTheUserMustKnow) {
    // The name contains %1 and %2, and the expected texts keep them verbatim. This shows the name
    // is inserted as plain text and not expanded again as a format.
    const QString b = "Chrome %1 %2";
    EXPECT_EQ(RelaunchOutcome(RelaunchOutcome::ArgsUnreadable{"d"}).explanation(b),
              "Could not read Chrome %1 %2's profile arguments (d), so a relaunch could have "
              "opened the wrong profile. Chrome %1 %2 was not quit.");
    EXPECT_EQ(RelaunchOutcome(RelaunchOutcome::OpenFailed{"e"}).explanation("Arc"),
              "Arc quit but could not be relaunched: e. Open it yourself.");
    EXPECT_EQ(RelaunchOutcome(RelaunchOutcome::DidNotQuit{}).explanation(b),
              "Chrome %1 %2 did not quit within 10 s, so nothing was relaunched. It may still quit "
              "later. If it does, open it again yourself.");
    EXPECT_EQ(RelaunchOutcome(RelaunchOutcome::NotRunningAfterOpen{}).explanation("Arc"),
              "Arc quit and was asked to open again, but it was not running after 5 s. Open it "
              "yourself.");
    EXPECT_EQ(RelaunchOutcome(RelaunchOutcome::NotRunning{}).explanation("Arc"),
              "Arc is not running. Nothing was quit or relaunched.");
    // Relaunched and Cancelled have nothing to tell the user.
    EXPECT_EQ(RelaunchOutcome(RelaunchOutcome::Relaunched{}).explanation("Arc"), std::nullopt);
    EXPECT_EQ(RelaunchOutcome(RelaunchOutcome::Cancelled{}).explanation("Arc"), std::nullopt);
}

// The scan reads the workspace of a simulated machine, with a reader of our own.
TEST(BrowserScanTest, ReadsEachChromiumBrowserInTurnAndLeavesOutUnreadableOnes) {
    testkit::SimulatedMachine machine;
    ASSERT_TRUE(machine.error().isEmpty());
    // Each app runs a shell that loops until TERM and then exits 0, so all four stay running for
    // the scan.
    const QStringList stay = {"/bin/sh", "-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"};
    // The second app has an empty display name and is picked up only through the agent list. The
    // last app is not a Chromium browser and must never be read.
    const std::pair<QString, QString> apps[] = {{"com.google.Chrome", "Google Chrome"},
                                                {"com.brave.Browser.chrome-beta", ""},
                                                {"org.chromium.Chromium", "Chromium"},
                                                {"com.apple.Safari", "Safari"}};
    for (const auto& [id, name] : apps) {
        ASSERT_TRUE(platform::WorkspaceApps::install(
            machine.root(), id, {name, platform::RunningApplication::kRegular, stay}));
        ASSERT_TRUE(platform::WorkspaceApps::launch(machine.root(), id));
    }
    // Gives 0 for an id with no running app.
    const auto pidOf = [&](const QString& id) {
        for (const auto& running : platform::Workspace::runningApplications()) {
            if (running.bundleIdentifier == id) {
                return running.pid;
            }
        }
        return 0;
    };
    // The first answer has only one switch, so that browser is throttled. The second has both, one
    // written with =1, so it is not. The third read fails, so that browser is left out and logged.
    std::map<qint32, std::expected<QString, BrowserProcessError>> answers = {
        {pidOf("com.google.Chrome"), QString("chrome --disable-renderer-backgrounding")},
        {pidOf("com.brave.Browser.chrome-beta"),
         QString("brave --disable-backgrounding-occluded-windows=1 "
                 "--disable-renderer-backgrounding")},
        {pidOf("org.chromium.Chromium"),
         std::unexpected(BrowserProcessError{"could not read /proc/1/cmdline: Permission denied"})},
    };
    std::vector<qint32> read;
    runtime::ManualClock clock;
    BrowserThrottle throttle(
        clock,
        [&](qint32 pid) -> QCoro::Task<std::expected<QString, BrowserProcessError>> {
            read.push_back(pid);
            // at() would throw for any pid without an answer, including that of the last app, had
            // it been read.
            co_return std::expected<QString, BrowserProcessError>(answers.at(pid));
        },
        std::make_unique<FakeProcesses>());
    const auto log = std::make_shared<platform::RecordingLogSink>();
    const auto previous = platform::UnifiedLog::setSink(log);
    Config config;
    // The beta id contains "chrome", which makes chromiumBundleIds scan it in addition to the
    // built-in ids.
    config.agentList = {"com.brave.Browser.chrome-beta"};
    const auto statuses = testkit::finish(throttle.scan(config));
    platform::UnifiedLog::setSink(previous);

    // An empty display name falls back to the bundle id. The last field is true only for the
    // browser whose arguments carry both switches.
    const std::vector<BrowserStatus> expected = {
        {"com.google.Chrome", "Google Chrome", pidOf("com.google.Chrome"), false},
        {"com.brave.Browser.chrome-beta", "com.brave.Browser.chrome-beta",
         pidOf("com.brave.Browser.chrome-beta"), true},
    };
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(throttle.statuses(), expected);
    // Only browsers whose last field is false count as throttled.
    EXPECT_EQ(throttle.throttledBrowsers(),
              (std::vector<ThrottledBrowser>{{"com.google.Chrome", "Google Chrome"}}));
    EXPECT_EQ(read.size(), 3u) << "Safari is no Chromium browser";
    // The failed read is logged with the browser's display name and the reader's detail, followed
    // by one summary line of throttled names.
    EXPECT_EQ(log->messages(),
              (std::vector<QString>{"browser throttle: could not read args of Chromium: could not "
                                    "read /proc/1/cmdline: Permission denied",
                                    "throttled browsers: Google Chrome"}));
}

} // namespace
} // namespace wyndlark
