/*
 * Checks that workspace notifications report application launches and terminations while simulated
 * apps are installed, launched and quit, and that Workspace::urlForApplication finds installed
 * bundles. The fixture installs two apps whose command is a shell that loops until TERM. It
 * connects didLaunch and didTerminate to append "launch <id>" or "end <id>" to m_events, and it
 * kills every app on teardown. Tests drive the machine through sim commands and then pump the
 * event loop until m_events equals the expected list, so the order of events matters as well as
 * their count.
 */
#include "platform/WorkspaceNotifications.h"
#include "platform/KernelProcess.h"
#include "platform/SimState.h"
#include "platform/Workspace.h"
#include "platform/machine/WorkspaceApps.h"
#include "support/EventLoop.h"
#include "support/SimulatedMachine.h"

#include <QJsonArray>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark::platform {
namespace {

// A stand-in application: a shell that stays until asked to quit.
const QStringList kStays = {"/bin/sh", "-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done"};

class WorkspaceNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine reports a setup failure through error(). Checking it first keeps every later
        // sim call from failing with a less telling message.
        ASSERT_TRUE(m_machine.error().isEmpty()) << m_machine.error().toStdString();
        // In each install, the arguments after "--" are the command the app runs, so both apps
        // stay alive until quit sends TERM, which the trap turns into exit 0.
        for (const auto& [id, name] : {std::pair{"com.example.Editor", "Editor"},
                                       std::pair{"com.example.Player", "Player"}}) {
            ASSERT_EQ(
                m_machine.sim(QStringList{"app", "install", id, "--name", name, "--"} + kStays), 0);
        }
        QObject::connect(&m_notifications, &WorkspaceNotifications::didLaunch,
                         [this](const RunningApplication& application) {
                             // Dereferencing bundleIdentifier assumes every reported application
                             // carries one. The short text form keeps the expected lists readable.
                             m_events << "launch " + *application.bundleIdentifier;
                         });
        QObject::connect(&m_notifications, &WorkspaceNotifications::didTerminate,
                         [this](const RunningApplication& application) {
                             m_events << "end " + *application.bundleIdentifier;
                         });
    }
    // Killing every app under the machine's root keeps a failed test from leaving shells running
    // into the next test.
    void TearDown() override { WorkspaceApps::killAll(m_machine.root()); }

    bool eventsBecome(const QStringList& expected) {
        // Succeeds only on exact equality, so an extra or duplicated event keeps the list unequal
        // until pumpUntil gives up and returns false.
        return testkit::pumpUntil([&] { return m_events == expected; });
    }

    testkit::SimulatedMachine m_machine;
    // Declared after m_machine, and members are built in declaration order, so the root it is
    // given already exists.
    WorkspaceNotifications m_notifications{m_machine.root()};
    QStringList m_events;
};

TEST_F(WorkspaceNotificationsTest, ReportsEachLaunchAndEndOnceAndOnlyTheEndOfAnAppAlreadyRunning) {
    // Editor is already running when start() is called, so only its end may be reported later,
    // never its launch.
    ASSERT_EQ(m_machine.sim({"app", "launch", "com.example.Editor"}), 0);
    ASSERT_TRUE(m_notifications.start());

    ASSERT_EQ(m_machine.sim({"app", "launch", "com.example.Player"}), 0);
    ASSERT_TRUE(eventsBecome({"launch com.example.Player"}));
    // Launching a running application again activates it: nothing new runs.
    ASSERT_EQ(m_machine.sim({"app", "launch", "com.example.Player"}), 0);
    // The Player list must still hold a single launch, which shows the second launch request did
    // not add an event.
    ASSERT_EQ(m_machine.sim({"app", "quit", "com.example.Player"}), 0);
    ASSERT_TRUE(eventsBecome({"launch com.example.Player", "end com.example.Player"}));

    // The Editor end arrives last and alone, showing that an app running before start() is still
    // tracked until it ends.
    ASSERT_EQ(m_machine.sim({"app", "quit", "com.example.Editor"}), 0);
    EXPECT_TRUE(eventsBecome(
        {"launch com.example.Player", "end com.example.Player", "end com.example.Editor"}))
        << m_events.join(", ").toStdString();
}

TEST_F(WorkspaceNotificationsTest, ARecordOfAnotherProcessOrGarbageInTheWorkspaceIsNoLaunch) {
    ASSERT_TRUE(m_notifications.start());
    // Opens the state the workspace keeps its running document in, so the test can write that
    // document directly.
    const SimState workspace(Workspace::kConcern, m_machine.root());
    RunningApplication impostor;
    // The record names this live test process but with a start tick one past its real one, so the
    // pid exists while the record does not match the process holding it.
    impostor.pid = ::getpid();
    impostor.bundleIdentifier = "com.example.Impostor";
    impostor.startTicks = KernelProcess::read(::getpid())->startTicks + 1;
    impostor.bootId = KernelProcess::bootId();
    // Next to the impostor, the array holds a number and a string, neither of which is an
    // application record; none of the three may yield a launch.
    ASSERT_TRUE(workspace.write(Workspace::kRunningDocument,
                                {{"applications", QJsonArray{impostor.toJson(), 42, "x"}}}));
    // Many rewrites in a row report one launch, of the one real application.
    ASSERT_EQ(m_machine.sim({"app", "launch", "com.example.Editor"}), 0);
    // Each update runs a lambda that changes nothing and returns true, so the document is
    // rewritten twenty times without any new content.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(
            workspace.update(Workspace::kRunningDocument, [](QJsonObject&) { return true; }));
    }
    ASSERT_TRUE(eventsBecome({"launch com.example.Editor"})) << m_events.join(", ").toStdString();
    ASSERT_EQ(m_machine.sim({"app", "quit", "com.example.Editor"}), 0);
    EXPECT_TRUE(eventsBecome({"launch com.example.Editor", "end com.example.Editor"}))
        << m_events.join(", ").toStdString();
}

// Tool is installed at an explicit path outside the machine root, with a space in its name.
TEST_F(WorkspaceNotificationsTest, AnInstalledApplicationLiesWhereItsInstallSaid) {
    ASSERT_EQ(m_machine.sim(QStringList{"app", "install", "com.example.Tool", "--name", "Tool",
                                        "--path", "/Volumes/Tools/Handy Tool.app", "--"} +
                            kStays),
              0);
    // A default install lies under the root's Applications folder, named by its display name. An
    // explicit --path comes back unchanged. An unknown identifier, including one that is only a
    // prefix of installed ones, gives nullopt.
    const struct {
        const char* bundleId;
        std::optional<QString> location;
    } cases[] = {
        {"com.example.Editor", m_machine.root() + "/Applications/Editor.app"},
        {"com.example.Tool", "/Volumes/Tools/Handy Tool.app"},
        {"com.example.Missing", std::nullopt},
        {"com.example", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Workspace::urlForApplication(c.bundleId), c.location) << c.bundleId;
    }
}

} // namespace
} // namespace wyndlark::platform
