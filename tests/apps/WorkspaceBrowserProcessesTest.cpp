/*
 * Tests WorkspaceBrowserProcesses on a SimulatedMachine where kArc is installed as a shell that
 * loops until TERM. The tests check the start poll's timing and cancellation on a ManualClock, and
 * that an instance counts as running only while its pid has its recorded start identity. They also
 * check that terminateAndWait ends the app and returns at once when nothing is left, and how
 * launch through the machine's open command reports failures.
 */
#include "app/apps/WorkspaceBrowserProcesses.h"
#include "app/process/ProcStat.h"
#include "app/process/SignalProcessControl.h"
#include "platform/machine/WorkspaceApps.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;

const QString kArc = "company.thebrowser.Browser";

class WorkspaceBrowserProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty());
        // The app is installed but not launched, so each test decides when it runs.
        ASSERT_TRUE(platform::WorkspaceApps::install(
            m_machine.root(), kArc,
            {"Arc",
             platform::RunningApplication::kRegular,
             {"/bin/sh", "-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"}}));
    }

    testkit::SimulatedMachine m_machine;
    runtime::ManualClock m_clock;
    // Built on m_clock, so every sleep in the class becomes a pending timer the test advances by
    // hand.
    WorkspaceBrowserProcesses m_processes{m_clock};
};

TEST_F(WorkspaceBrowserProcessesTest, TheStartCheckPollsEveryQuarterSecondTwentyTimes) {
    std::optional<std::optional<bool>> started;
    auto waiting = testkit::storeResult(m_processes.waitUntilRunning(kArc, 5s, {}), started);
    // Nineteen 250 ms advances each find one pending sleep and give no answer. The twentieth, 5 s
    // in all, ends the wait with false.
    for (int sleep = 0; sleep < 19; ++sleep) {
        ASSERT_EQ(m_clock.pendingCount(), 1u) << sleep;
        m_clock.advance(250ms);
        // Lets the coroutine resume and schedule its next sleep before pendingCount is checked
        // again.
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(started);
    m_clock.advance(250ms);
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, std::optional<bool>(false));

    // Cancelled during a sleep: no answer at all.
    const runtime::CancellationToken cancel;
    started.reset();
    auto cancelled = testkit::storeResult(m_processes.waitUntilRunning(kArc, 5s, cancel), started);
    cancel.cancel();
    ASSERT_TRUE(testkit::pumpUntil([&] { return started.has_value(); }));
    EXPECT_EQ(*started, std::nullopt);

    // Already running: true at once, without a sleep.
    ASSERT_TRUE(platform::WorkspaceApps::launch(m_machine.root(), kArc));
    started.reset();
    // The app was launched just before, so the answer is ready at once and no timer is left.
    auto running = testkit::storeResult(m_processes.waitUntilRunning(kArc, 5s, {}), started);
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, std::optional<bool>(true));
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

TEST_F(WorkspaceBrowserProcessesTest, AnInstanceIsStillRunningOnlyWithItsOwnIdentity) {
    ASSERT_TRUE(platform::WorkspaceApps::launch(m_machine.root(), kArc));
    const auto instances = m_processes.runningInstances(kArc);
    ASSERT_EQ(instances.size(), 1u);
    const BrowserInstance& arc = instances.front();
    ASSERT_TRUE(arc.process && arc.identity);
    EXPECT_TRUE(m_processes.isStillRunning(arc));
    // The lowercased id is a different identifier, and no instance is found under it.
    EXPECT_TRUE(m_processes.runningInstances("company.thebrowser.browser").empty())
        << "identifiers compare exactly";

    BrowserInstance other = arc;
    ProcessIdentity later = *arc.identity;
    // The same pid with a start time one microsecond later must count as another process.
    later.startedAtMicros += 1;
    other.identity = later;
    EXPECT_FALSE(m_processes.isStillRunning(other)) << "a pid that names another process";
    other = arc;
    // Without a process handle, an instance never counts as running.
    other.process = nullptr;
    EXPECT_FALSE(m_processes.isStillRunning(other));
    // The test process's own identity under the current boot session gives isRunning a live pid to
    // check.
    const auto self = ProcStat::read(::getpid())->identity(SignalProcessControl::bootSession());
    // With this pid and identity, the check passes only when the first flag is false. An absent
    // identity or pid 0 fails it.
    EXPECT_TRUE(WorkspaceBrowserProcesses::isRunning(false, self, ::getpid()));
    EXPECT_FALSE(WorkspaceBrowserProcesses::isRunning(true, self, ::getpid()));
    EXPECT_FALSE(WorkspaceBrowserProcesses::isRunning(false, std::nullopt, ::getpid()));
    EXPECT_FALSE(WorkspaceBrowserProcesses::isRunning(false, self, 0));

    // The shell traps TERM and exits, so the wait succeeds and the instance no longer counts as
    // running.
    EXPECT_TRUE(testkit::finish(m_processes.terminateAndWait(instances, 10s)));
    EXPECT_FALSE(m_processes.isStillRunning(arc));
    EXPECT_TRUE(m_processes.runningInstances(kArc).empty());
    // All of them ended already: true at once, nothing sent, nothing waited for.
    EXPECT_TRUE(testkit::finish(m_processes.terminateAndWait(instances, 10s)));
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

TEST_F(WorkspaceBrowserProcessesTest, OpenFailsWithItsErrorTextOrItsStatus) {
    // The first open exits 3 with no stderr, so the detail falls back to the status. The second
    // has stderr, which is trimmed and used as the detail.
    m_machine.setFault("open", R"([{"times": 1, "status": 3},
                                   {"times": 1, "status": 1, "stderr": "  no such app \n"}])");
    const auto first = testkit::finish(m_processes.launch(kArc, {"--x"}));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().detail, "open exited with status 3");
    const auto second = testkit::finish(m_processes.launch(kArc, {"--x"}));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().detail, "no such app");
    // An unknown bundle id fails with the error text that open prints.
    const auto unknown = testkit::finish(m_processes.launch("com.example.None", {}));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().detail,
              "Unable to find application with bundle identifier com.example.None");
    EXPECT_TRUE(testkit::finish(m_processes.launch(kArc, {"--x"})));
    // Arguments follow --args, after -b and the bundle id.
    EXPECT_EQ(m_machine.commands("/usr/bin/open").back().arguments,
              QStringList({"-b", kArc, "--args", "--x"}));
}

} // namespace
} // namespace wyndlark
