/*
 * Live tests of BrowserThrottle relaunching a browser on a simulated machine. A shell loop is
 * installed under the browser's bundle id and launched through the machine's open, as a person
 * would; the throttle then scans it, asks it to quit, and reopens it. The relaunch carries the two
 * anti-throttling switches followed by only the browser's profile switches. The cases cover
 * success, a browser that ignores SIGTERM, a failing open, and a hung read of the process's
 * arguments, each checked through the outcome, the log and the recorded open calls.
 */
#include "app/apps/BrowserThrottle.h"
#include "app/apps/ProcessCommandLine.h"
#include "app/apps/WorkspaceBrowserProcesses.h"
#include "platform/UnifiedLog.h"
#include "platform/Workspace.h"
#include "platform/machine/WorkspaceApps.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/HeldRead.h"
#include "support/Processes.h"
#include "support/SimulatedMachine.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

const QString kChrome = "com.google.Chrome";
// The relaunch puts these two switches first, and once they are present a scan reports the browser
// as unthrottled.
const QStringList kRequired = {"--disable-backgrounding-occluded-windows",
                               "--disable-renderer-backgrounding"};
// What the browser was started with: a profile whose name and data folder hold spaces, quotes and
// a line feed, and switches that are not carried over.
const QStringList kProfile = {
    "--profile-directory=Profile 1",
    "--user-data-dir=/Users/me/Library/Application Support/Google/Chrome \"it's\"\nnew",
};
// The logging and verbosity switches around the profile are dropped on relaunch; only kProfile
// follows kRequired.
const QStringList kStartedWith = QStringList{"--enable-logging"} + kProfile + QStringList{"--v=1"};

// A simulated machine with a browser installed and started through `open`, as a person starts it.
class BrowserRelaunchLiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }

    // Installs the browser (one that quits on SIGTERM, or ignores it) and starts it.
    platform::RunningApplication startBrowser(bool quitsOnTerm = true) {
        // The trap decides whether SIGTERM ends the script; the sleep loop keeps the process
        // alive, and "chrome" becomes the script's $0.
        const QString script = QString(quitsOnTerm ? "trap 'exit 0' TERM;" : "trap '' TERM;") +
                               " while :; do sleep 0.05; done";
        EXPECT_TRUE(platform::WorkspaceApps::install(m_machine.root(), kChrome,
                                                     {"Google Chrome",
                                                      platform::RunningApplication::kRegular,
                                                      {"/bin/sh", "-c", script, "chrome"}}));
        QProcess open;
        // This start is always the first recorded open call, so a relaunch shows up as a second
        // one.
        open.start(m_machine.path("/usr/bin/open"),
                   QStringList{"-b", kChrome, "--args"} + kStartedWith);
        open.waitForFinished();
        EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
        const auto running = platform::Workspace::runningApplications();
        EXPECT_EQ(running.size(), 1u);
        // Returns an empty RunningApplication when nothing was found, so the test fails on
        // expectations instead of indexing an empty list.
        return running.empty() ? platform::RunningApplication{} : running.front();
    }

    std::vector<QStringList> opens() const {
        std::vector<QStringList> arguments;
        for (const auto& entry : m_machine.commands("/usr/bin/open")) {
            arguments.push_back(entry.arguments);
        }
        return arguments;
    }

    testkit::SimulatedMachine m_machine;
};

// The first scan reports the browser throttled because neither required switch was given at start.
TEST_F(BrowserRelaunchLiveTest, ABrowserOnProfile1IsRelaunchedWithExactlyItsArguments) {
    const auto before = startBrowser();
    BrowserThrottle throttle(runtime::Clock::live());
    Config config;
    const auto statuses = testkit::finish(throttle.scan(config));
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_FALSE(statuses.front().unthrottled);

    const RelaunchOutcome outcome = testkit::finish(throttle.relaunchUnthrottled(kChrome));
    EXPECT_EQ(outcome, RelaunchOutcome(RelaunchOutcome::Relaunched{}));
    ASSERT_EQ(opens().size(), 2u);
    // The reopen repeats the bundle form of the first open, with kRequired then kProfile after
    // --args.
    EXPECT_EQ(opens().back(), QStringList({"-b", kChrome, "--args"}) + kRequired + kProfile);

    const auto after = platform::Workspace::runningApplications();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front().pid, before.pid);
    EXPECT_FALSE(before.isStillRunning());
    // Skipping the first four entries drops "/bin/sh", "-c", the script and "chrome", leaving the
    // switches the relaunched process received.
    EXPECT_EQ(testkit::commandLineOf(after.front().pid).mid(4), kRequired + kProfile);
    const auto rescanned = testkit::finish(throttle.scan(config));
    ASSERT_EQ(rescanned.size(), 1u);
    EXPECT_TRUE(rescanned.front().unthrottled);
}

// A ManualClock drives the quit wait and a recording sink captures the log; the throttle gets a
// command-line reader on the live clock and a process source on the manual clock.
TEST_F(BrowserRelaunchLiveTest, ABrowserThatIgnoresSigtermDidNotQuitAndNothingIsOpened) {
    const auto browser = startBrowser(false);
    runtime::ManualClock clock;
    const auto log = std::make_shared<platform::RecordingLogSink>();
    const auto previous = platform::UnifiedLog::setSink(log);
    BrowserThrottle throttle(
        clock, [](qint32 pid) { return ProcessCommandLine::read(pid, runtime::Clock::live()); },
        std::make_unique<WorkspaceBrowserProcesses>(clock));
    std::optional<RelaunchOutcome> outcome;
    auto relaunching = testkit::storeResult(throttle.relaunchUnthrottled(kChrome), outcome);
    // The quit has been asked for once the wait's timer is set.
    ASSERT_TRUE(testkit::pumpUntil([&] { return clock.pendingCount() > 0; }));
    // Pumping for 300 ms of real time shows the wait does not end without the manual clock moving.
    testkit::pumpUntil([] { return false; }, 300ms);
    EXPECT_FALSE(outcome);
    clock.advance(10s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return outcome.has_value(); }));
    // The previous sink is restored before the assertions so a failure cannot leave the recording
    // sink installed.
    platform::UnifiedLog::setSink(previous);

    EXPECT_EQ(*outcome, RelaunchOutcome(RelaunchOutcome::DidNotQuit{}));
    // The log names the bundle id, the 10 s wait and the pids still alive.
    EXPECT_EQ(log->messages().back(), QStringLiteral("relaunch: com.google.Chrome still running "
                                                     "after 10 s (pids [%1]); not launching")
                                          .arg(browser.pid));
    EXPECT_TRUE(browser.isStillRunning());
    EXPECT_EQ(opens().size(), 1u) << "nothing was opened";
}

TEST_F(BrowserRelaunchLiveTest, AFailedOpenIsReportedAfterTheQuit) {
    const auto browser = startBrowser();
    // The fault matches only an open whose arguments begin with the relaunch's switches, so the
    // browser's original start is unaffected.
    m_machine.setFault("open", R"({"args": ["-b", "com.google.Chrome", "--args",
                                            "--disable-backgrounding-occluded-windows"],
                                   "status": 1,
                                   "stderr": "LSOpenURLsWithRole() failed with error -600\n"})");
    BrowserThrottle throttle(runtime::Clock::live());
    const RelaunchOutcome outcome = testkit::finish(throttle.relaunchUnthrottled(kChrome));
    // The outcome carries the open's error output without the trailing newline.
    EXPECT_EQ(outcome, RelaunchOutcome(RelaunchOutcome::OpenFailed{
                           "LSOpenURLsWithRole() failed with error -600"}));
    EXPECT_EQ(outcome.explanation("Google Chrome"),
              "Google Chrome quit but could not be relaunched: LSOpenURLsWithRole() failed with "
              "error -600. Open it yourself.");
    // The quit already happened, so the browser is gone and nothing is running.
    EXPECT_FALSE(browser.isStillRunning());
    EXPECT_TRUE(platform::Workspace::runningApplications().empty());
}

// HeldRead keeps the read of the process's command line from finishing; with a 5 s limit on the
// manual clock, advancing 5 s turns it into ArgsUnreadable.
TEST_F(BrowserRelaunchLiveTest, AHungArgumentReadQuitsNothing) {
    const auto browser = startBrowser();
    runtime::ManualClock clock;
    testkit::HeldRead held;
    BrowserThrottle throttle(runtime::Clock::live(), [&](qint32 pid) {
        return ProcessCommandLine::read(pid, clock, 5s, "/proc", held.reader());
    });
    std::optional<RelaunchOutcome> outcome;
    auto relaunching = testkit::storeResult(throttle.relaunchUnthrottled(kChrome), outcome);
    ASSERT_TRUE(testkit::pumpUntil([&] { return clock.pendingCount() > 0; }));
    clock.advance(5s);
    ASSERT_TRUE(testkit::pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(
        *outcome,
        RelaunchOutcome(RelaunchOutcome::ArgsUnreadable{
            QStringLiteral("/proc/%1/cmdline could not be read within 5 s").arg(browser.pid)}));
    // Because the arguments were never read, the browser is not asked to quit and no second open
    // is made.
    EXPECT_TRUE(browser.isStillRunning()) << "nothing was quit";
    EXPECT_EQ(opens().size(), 1u);
}

} // namespace
} // namespace wyndlark
