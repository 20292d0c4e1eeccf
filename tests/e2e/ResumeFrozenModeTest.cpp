/*
 * Runs the built executable in its --resume-frozen mode and checks what it prints, its exit code
 * and its effect on a real process. Each test starts m_mode with WYNDLARK_HOME pointed at a
 * temporary folder; most feed it input through run(), which writes to the mode's standard input
 * and then closes it. Where a stopped target is needed, m_child runs /bin/sleep, is stopped with
 * SIGSTOP, and its identity is read from the process table to build the input line. TearDown kills
 * whichever of the two processes is still running.
 */
#include "app/process/SignalProcessControl.h"
#include "support/EventLoop.h"
#include "support/Processes.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace wyndlark {
namespace {

// The executable inside the built bundle, found from the build's bundle path.
QString executable() {
    return QString::fromUtf8(build::kBuildBundle) + QStringLiteral("/Contents/MacOS/Wyndlark");
}

// The built executable run as the backstop's script runs it, its log kept out of the real home.
class ResumeFrozenModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every start of m_mode inherits this environment, and the last test adds to a copy of it.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WYNDLARK_HOME"), m_home.path());
        m_mode.setProcessEnvironment(environment);
        // The stopped child gets a process group of its own: when the runner's group loses its
        // last parent outside it (a run started from a shell that has gone), the kernel sends
        // every stopped member of that group SIGHUP, which would end the child under the test.
        m_child.setChildProcessModifier([] { ::setpgid(0, 0); });
    }

    // SIGKILL also ends a process still held by SIGSTOP, so a test that fails midway does not
    // leave its sleep behind.
    void TearDown() override {
        if (m_mode.state() != QProcess::NotRunning) {
            m_mode.kill();
            m_mode.waitForFinished();
        }
        if (m_child.state() != QProcess::NotRunning) {
            m_child.kill();
            m_child.waitForFinished();
        }
    }

    void run(const QStringList& args, const QByteArray& input) {
        m_mode.start(executable(), args);
        ASSERT_TRUE(m_mode.waitForStarted());
        m_mode.write(input);
        // Closing standard input ends the mode's input. Without it the mode keeps waiting until
        // its lifetime runs out, as the test at the end of this file shows.
        m_mode.closeWriteChannel();
        ASSERT_TRUE(m_mode.waitForFinished(kStartMs));
    }

    // A sanitized application takes seconds to start on a loaded machine, before its own
    // lifetime even begins.
    static constexpr int kStartMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(testkit::kStateLimit).count();

    // Removed with the fixture, and the application's log is written under it.
    QTemporaryDir m_home;
    // The executable under test.
    QProcess m_mode;
    // The process the mode is asked to resume.
    QProcess m_child;
};

TEST_F(ResumeFrozenModeTest, ResumesAStoppedChildProvenByItsIdentity) {
    m_child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(m_child.waitForStarted());
    const qint64 pid = m_child.processId();
    // The mode must find the target already stopped, so the test waits until the process table
    // reports it as stopped.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    ASSERT_TRUE(testkit::pumpUntil([pid] { return testkit::isStopped(pid); }));
    const ProcessLookup lookup = SignalProcessControl::processTableState(static_cast<qint32>(pid));
    ASSERT_NE(lookup.state(), nullptr);
    const ProcessIdentity& identity = lookup.state()->identity;

    // One entry, "<pid> <startedAt> <startedAtMicros> <bootSession>" ending in a line feed, with a
    // 5-second limit. Success prints "<pid> resumed" and exits 0.
    run({QStringLiteral("--resume-frozen"), QStringLiteral("5")},
        QString(QStringLiteral("%1 %2 %3 %4\n"))
            .arg(pid)
            .arg(identity.startedAt)
            .arg(identity.startedAtMicros)
            .arg(identity.bootSession)
            .toUtf8());

    EXPECT_EQ(m_mode.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_mode.exitCode(), 0);
    EXPECT_EQ(m_mode.readAllStandardOutput(), QByteArray::number(pid) + " resumed\n");
    EXPECT_TRUE(testkit::pumpUntil([pid] { return !testkit::isStopped(pid); }));
}

TEST_F(ResumeFrozenModeTest, WrongUsePrintsUsageAndExits64) {
    const QString mode = QStringLiteral("--resume-frozen");
    // Missing seconds, 0 and 301 (outside the range 1-300), and an extra argument. Each one prints
    // "usage" on standard output and the full usage text on standard error, and exits 64.
    for (const QStringList& args :
         {QStringList{mode}, QStringList{mode, QStringLiteral("0")},
          QStringList{mode, QStringLiteral("301")},
          QStringList{mode, QStringLiteral("5"), QStringLiteral("extra")}}) {
        run(args, "1 1 1 b\n");
        EXPECT_EQ(m_mode.exitCode(), 64);
        EXPECT_EQ(m_mode.readAllStandardOutput(), "usage\n");
        EXPECT_EQ(m_mode.readAllStandardError(),
                  "usage: Wyndlark --resume-frozen <seconds 1-300> < entries, one line each: "
                  "<pid> <startedAt> <startedAtMicros> <bootSession>\n");
    }
}

TEST_F(ResumeFrozenModeTest, ALineWithoutItsLineFeedResumesNothing) {
    m_child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(m_child.waitForStarted());
    const qint64 pid = m_child.processId();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    ASSERT_TRUE(testkit::pumpUntil([pid] { return testkit::isStopped(pid); }));
    const auto identity =
        SignalProcessControl::processTableState(static_cast<qint32>(pid)).state()->identity;

    // The same entry without its final line feed counts as wrong use: exit 64, and the child stays
    // stopped.
    run({QStringLiteral("--resume-frozen"), QStringLiteral("5")},
        QString(QStringLiteral("%1 %2 %3 %4"))
            .arg(pid)
            .arg(identity.startedAt)
            .arg(identity.startedAtMicros)
            .arg(identity.bootSession)
            .toUtf8());

    EXPECT_EQ(m_mode.exitCode(), 64);
    EXPECT_EQ(m_mode.readAllStandardOutput(), "usage\n");
    EXPECT_TRUE(testkit::isStopped(pid));
}

TEST_F(ResumeFrozenModeTest, TheLifetimeEndsAModeWhoseInputNeverCloses) {
    // Nothing is written and standard input is never closed. With a 1-second limit the mode ends
    // by a crash exit and prints nothing.
    m_mode.start(executable(), {QStringLiteral("--resume-frozen"), QStringLiteral("1")});
    ASSERT_TRUE(m_mode.waitForStarted());
    ASSERT_TRUE(m_mode.waitForFinished(kStartMs));
    EXPECT_EQ(m_mode.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(m_mode.readAllStandardOutput().isEmpty());
}

TEST_F(ResumeFrozenModeTest, AnyOtherFirstArgumentStartsTheApplication) {
    testkit::SimulatedMachine machine;
    ASSERT_TRUE(machine.error().isEmpty());
    auto environment = m_mode.processEnvironment();
    // A simulated machine as the platform root and Qt's offscreen platform, with no DISPLAY, so
    // the full application can launch without a screen.
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), machine.root());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_mode.setProcessEnvironment(environment);
    m_mode.start(executable(), {QStringLiteral("--not-a-mode")});
    ASSERT_TRUE(m_mode.waitForStarted());
    QFile log(m_home.path() + QStringLiteral("/Logs/wyndlark.log"));
    ASSERT_TRUE(testkit::pumpUntil(
        [&] {
            // Reopening on each poll makes readAll read the log from its start, so the launch line
            // is found whenever it appears.
            log.close();
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("launched, version");
        },
        testkit::kStateLimit));
    EXPECT_EQ(m_mode.state(), QProcess::Running);
    EXPECT_NE(m_mode.readAllStandardOutput(), "usage\n");
    // Quit at once, while the launch's probes may still be out: each finishes before the process
    // ends, so nothing is left suspended (the sanitizers would fail the exit).
    m_mode.terminate();
    // Allows up to 30 s for the outstanding probes to finish before the process exits.
    ASSERT_TRUE(m_mode.waitForFinished(30000));
    EXPECT_EQ(m_mode.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_mode.exitCode(), 0) << m_mode.readAllStandardError().toStdString();
}

} // namespace
} // namespace wyndlark
