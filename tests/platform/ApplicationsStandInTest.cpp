/*
 * Tests the simulated workspace: the open tool, running-application records, the exit watch and
 * the sim command. Each test installs a browser bundle whose executable is a shell that loops
 * until SIGTERM. The test launches the bundle through the machine's open tool in a separate
 * process and reads back the workspace's list of running applications. Each record holds a pid,
 * the process start ticks and the boot id, and a record whose pid no longer matches them is left
 * out of the list.
 */
#include "platform/ApplicationExitWatch.h"
#include "platform/KernelProcess.h"
#include "platform/SimState.h"
#include "platform/Workspace.h"
#include "platform/machine/WorkspaceApps.h"
#include "support/EventLoop.h"
#include "support/Processes.h"
#include "support/SimulatedMachine.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace wyndlark::platform {
namespace {

using namespace std::chrono_literals;

// A stand-in application: a shell that stays until asked to quit.
const QStringList kBrowser = {"/bin/sh", "-c", "trap 'exit 0' TERM; while :; do sleep 0.05; done",
                              "fake-browser"};

struct OpenRun {
    int status = -1;
    QString standardError;
};

class ApplicationsStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty()) << m_machine.error().toStdString();
        ASSERT_TRUE(
            WorkspaceApps::install(m_machine.root(), "com.google.Chrome",
                                   {"Google Chrome", RunningApplication::kRegular, kBrowser}));
    }

    // Runs the machine's open tool and waits up to 30 s. The status and standard error are read
    // even if the wait timed out.
    OpenRun open(const QStringList& arguments) const {
        QProcess process;
        process.start(m_machine.path("/usr/bin/open"), arguments);
        process.waitForFinished(30000);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    testkit::SimulatedMachine m_machine;
};

TEST_F(ApplicationsStandInTest, OpenStartsTheApplicationWithExactlyItsArgumentsAndOnlyOnce) {
    // The arguments hold spaces, quotes, a newline, a tab and an empty string, and each must
    // arrive as one argument.
    const QStringList hostile = {"--profile-directory=Profile 1",
                                 "--user-data-dir=/Users/me/Library/Application Support/Chrome",
                                 "it's \"quoted\"", "line\nnext\ttab", ""};
    const OpenRun first = open(QStringList{"-b", "com.google.Chrome", "--args"} + hostile);
    ASSERT_EQ(first.status, 0) << first.standardError.toStdString();
    const auto running = Workspace::runningApplications();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running.front().bundleIdentifier, "com.google.Chrome");
    EXPECT_EQ(running.front().localizedName, "Google Chrome");
    // The browser's command line is its install command followed by the arguments, with none split
    // or dropped.
    EXPECT_EQ(testkit::commandLineOf(running.front().pid), kBrowser + hostile);

    // A second open with different arguments starts no new instance and leaves the record
    // unchanged.
    const OpenRun second = open({"-b", "com.google.Chrome", "--args", "--other"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(Workspace::runningApplications(), running) << "no second instance";

    // Every run of open is logged, including the one that started nothing.
    const auto log = m_machine.commands("/usr/bin/open");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.front().arguments, QStringList({"-b", "com.google.Chrome", "--args"}) + hostile);
}

TEST_F(ApplicationsStandInTest, OpensAtTheSameTimeStartOneInstance) {
    std::vector<std::unique_ptr<QProcess>> opens;
    // Eight opens race to start the same bundle, and only one instance may result.
    for (int i = 0; i < 8; ++i) {
        opens.push_back(std::make_unique<QProcess>());
        opens.back()->start(m_machine.path("/usr/bin/open"), {"-b", "com.google.Chrome"});
    }
    for (const auto& process : opens) {
        ASSERT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    EXPECT_EQ(Workspace::runningApplications().size(), 1u);
}

TEST_F(ApplicationsStandInTest, AnUnknownOrMalformedIdentifierGetsTheToolsMessage) {
    // Identifiers match exactly. A wrong case and a path-like identifier are rejected with the
    // tool's message, and opening by name with -a fails too.
    for (const QString id : {"com.example.Missing", "com.google.chrome", "../com.google.Chrome"}) {
        const OpenRun run = open({"-b", id, "--args", "x"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standardError,
                  "Unable to find application with bundle identifier " + id + "\n");
    }
    EXPECT_EQ(open({"-a", "Chrome"}).status, 1);
    EXPECT_TRUE(Workspace::runningApplications().empty());
}

TEST_F(ApplicationsStandInTest, AQuitApplicationIsReportedOnceAndNoLongerListed) {
    ASSERT_EQ(open({"-b", "com.google.Chrome"}).status, 0);
    const RunningApplication application = Workspace::runningApplications().at(0);
    ApplicationExitWatch watch;
    QList<qint32> ended;
    QObject::connect(&watch, &ApplicationExitWatch::terminated,
                     [&](const RunningApplication& gone) { ended << gone.pid; });
    watch.watch(application);
    EXPECT_TRUE(application.isStillRunning());
    ASSERT_TRUE(Workspace::terminate(application));
    ASSERT_TRUE(testkit::pumpUntil([&] { return !ended.isEmpty(); }));
    // The extra 50 ms gives a duplicate report time to show up.
    testkit::pumpUntil([] { return false; }, 50ms);
    EXPECT_EQ(ended, QList<qint32>{application.pid});
    EXPECT_FALSE(application.isStillRunning());
    EXPECT_TRUE(Workspace::runningApplications().empty());
    // Terminate refuses a record that no longer runs, so no signal can reach a reused pid.
    EXPECT_FALSE(Workspace::terminate(application)) << "never signalled once gone";

    // Watching one that has already ended reports it from the event loop.
    watch.watch(application);
    // The report is not delivered inside watch(); it arrives later from the event loop.
    EXPECT_EQ(ended.size(), 1);
    ASSERT_TRUE(testkit::pumpUntil([&] { return ended.size() == 2; }));
}

TEST_F(ApplicationsStandInTest, ARecordWhosePidNamesAnotherProcessIsNotListed) {
    // This record uses the test process's own pid with start ticks off by one. The pid is alive,
    // but it does not belong to the recorded process.
    RunningApplication impostor;
    impostor.pid = ::getpid();
    impostor.bundleIdentifier = "com.google.Chrome";
    impostor.startTicks = KernelProcess::read(::getpid())->startTicks + 1;
    impostor.bootId = KernelProcess::bootId();
    // The record is written straight into the workspace document, bypassing open.
    ASSERT_TRUE(
        SimState(Workspace::kConcern, m_machine.root())
            .write(Workspace::kRunningDocument, {{"applications", QJsonArray{impostor.toJson()}}}));
    EXPECT_FALSE(impostor.isStillRunning());
    EXPECT_TRUE(Workspace::runningApplications().empty());
    EXPECT_FALSE(Workspace::terminate(impostor));

    // open does not take the stale record for a running instance.
    ASSERT_EQ(open({"-b", "com.google.Chrome"}).status, 0);
    ASSERT_EQ(Workspace::runningApplications().size(), 1u);
    // The new instance has a fresh pid, so the stale record was neither reused nor kept.
    EXPECT_NE(Workspace::runningApplications().front().pid, ::getpid());
}

TEST_F(ApplicationsStandInTest, TheSimToolDrivesPowerPreferencesAndApplications) {
    // Each command must succeed, and its output is shown on failure.
    const QList<QStringList> commands = {
        {"battery", "35"},
        {"thermal", "serious"},
        {"prefs", "set", "com.google.Chrome", "NSAppSleepDisabled", "-bool", "true"},
        {"prefs", "set", "com.example.Text", "NSAppSleepDisabled", "-string", "yes"},
        {"prefs", "lock", "com.example.Text"},
        {"app", "launch", "com.google.Chrome"},
    };
    for (const auto& command : commands) {
        QString output;
        ASSERT_EQ(m_machine.sim(command, &output), 0) << output.toStdString();
    }
    // A path-like domain, a negative battery level and an unknown thermal state are rejected.
    EXPECT_NE(m_machine.sim({"prefs", "set", "../x", "K", "-int", "1"}), 0);
    EXPECT_NE(m_machine.sim({"battery", "-1"}), 0);
    EXPECT_NE(m_machine.sim({"thermal", "hot"}), 0);
    QString shown;
    ASSERT_EQ(m_machine.sim({"show"}, &shown), 0);
    const QString pid = QString::number(Workspace::runningApplications().at(0).pid);
    // The lines are checked with contains, not by order. A -string value shows quoted and a -bool
    // value bare, and a locked domain is marked.
    const QStringList expected = {
        "battery 35%, on battery", "thermal serious",
        "preferences com.example.Text NSAppSleepDisabled=\"yes\" (locked)",
        "preferences com.google.Chrome NSAppSleepDisabled=true",
        "app com.google.Chrome pid " + pid + " running"};
    for (const QString& line : expected) {
        EXPECT_TRUE(shown.contains(line + "\n")) << line.toStdString() << "\n"
                                                 << shown.toStdString();
    }
    ASSERT_EQ(m_machine.sim({"battery", "unreadable", "--charging"}), 0);
    ASSERT_EQ(m_machine.sim({"app", "quit", "com.google.Chrome"}), 0);
    // Quitting is asynchronous, so the list is polled until the application is gone.
    ASSERT_TRUE(testkit::pumpUntil([] { return Workspace::runningApplications().empty(); }));
    ASSERT_EQ(m_machine.sim({"show"}, &shown), 0);
    EXPECT_TRUE(shown.contains("battery unreadable, charging\n"));
    // An unreadable battery shows as such, along with its charging flag, and an empty workspace
    // shows "apps none".
    EXPECT_TRUE(shown.contains("\napps none\n"));
}

} // namespace
} // namespace wyndlark::platform
