/*
 * Checks the simulated launchd that `wyndlark-sim launchd` starts for one fresh machine and keeps
 * running for the length of each test. Tests feed it jobs in two ways: property lists bootstrapped
 * through the machine's launchctl, and a daemon registration written into the machine's
 * service-management JSON. Each job's shell script writes a file, such as its output lines or a
 * pid. The tests pump the event loop until that file shows the job ran, or until a recorded
 * process has gone. processExists counts a zombie as gone, so waits on ended processes do not
 * depend on reaping.
 */
#include "platform/PropertyListSerialization.h"
#include "runtime/posix/ReplaceFile.h"
#include "support/EventLoop.h"
#include "support/RunningLaunchd.h"
#include "support/SimulatedMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using Dictionary = platform::PropertyListValue::Dictionary;
using Array = platform::PropertyListValue::Array;

// Returns an empty string when the file cannot be opened, so a poll on a file that has not been
// written yet simply reads nothing.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A zombie counts as gone: whoever it was reparented to may not reap it soon.
bool processExists(qint64 pid) {
    // Signal 0 only checks that the pid can be signalled. Pids of zero or below are rejected
    // because kill would then target a process group.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) {
        return false;
    }
    const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in /proc stat sits in parentheses and may itself hold ')' or spaces, so the
    // state letter is read two characters past the last ')': "42 (sh) Z 1 …" gives "Z". An
    // unreadable stat, with no ')', counts as still existing.
    const qsizetype end = stat.lastIndexOf(u')');
    return end < 0 || stat.mid(end + 2, 1) != u"Z";
}

// `wyndlark-sim launchd` running on a fresh machine for the length of a test.
class LaunchdSupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        ASSERT_TRUE(m_launchd.isRunning());
    }

    // Runs the machine's own launchctl, waits up to 30 s and returns its exit code.
    int launchctl(const QStringList& arguments) {
        QProcess process;
        process.start(m_machine.path(QStringLiteral("/bin/launchctl")), arguments);
        process.waitForFinished(30000);
        return process.exitCode();
    }

    // Writes an agent's property list and bootstraps it into the user's GUI domain.
    void loadAgent(const QString& label, const QString& script, bool runAtLoad,
                   std::optional<qint64> interval) {
        // The agent runs `script` through /bin/sh -c. StartInterval is added only when an interval
        // is given, so an agent without one runs only at load, if RunAtLoad is set.
        Dictionary plist{{QStringLiteral("Label"), label},
                         {QStringLiteral("ProgramArguments"),
                          Array{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script}},
                         {QStringLiteral("RunAtLoad"), runAtLoad}};
        if (interval) {
            plist.emplace(QStringLiteral("StartInterval"), *interval);
        }
        const QString path = m_dir.path() + u'/' + label + QStringLiteral(".plist");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*platform::PropertyListSerialization::xmlData(plist));
        file.close();
        // Bootstraps the plist into the gui/<uid> domain that domain() builds; it must exit 0.
        ASSERT_EQ(launchctl({QStringLiteral("bootstrap"), domain(), path}), 0);
    }

    [[nodiscard]] static QString domain() {
        return QStringLiteral("gui/") + QString::number(::getuid());
    }
    [[nodiscard]] QString file(const QString& name) const { return m_dir.path() + u'/' + name; }

    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_dir;
    // The second and third arguments are the HOME and WYNDLARK_HOME that the interval test expects
    // jobs to see.
    testkit::RunningLaunchd m_launchd{m_machine.root(), m_dir.path(),
                                      m_dir.path() + QStringLiteral("/state")};
};

TEST_F(LaunchdSupervisorTest, RunsAnAgentEveryIntervalWithTheEnvironmentLaunchdGives) {
    loadAgent(QStringLiteral("t.interval"),
              QStringLiteral("echo \"$HOME|$USER|$LOGNAME|$PATH|$WYNDLARK_PLATFORM_ROOT|"
                             "$WYNDLARK_HOME\" >> ") +
                  file(QStringLiteral("runs")),
              false, 1);
    // With a 1 s interval, waiting for two lines shows that the agent ran more than once; only the
    // first line is compared.
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return readText(file(QStringLiteral("runs"))).count(u'\n') >= 2; }));

    const QString user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
    const QString root = m_machine.root();
    // The expected line: HOME is the temporary directory, USER and LOGNAME are both the current
    // user's name, PATH puts the machine root's four bin directories before the host's, then come
    // the machine root and the state directory.
    EXPECT_EQ(readText(file(QStringLiteral("runs"))).section(u'\n', 0, 0),
              QStringList({m_dir.path(), user, user,
                           root + "/usr/bin:" + root + "/bin:" + root + "/usr/sbin:" + root +
                               "/sbin:/usr/bin:/bin:/usr/sbin:/sbin",
                           root, m_dir.path() + QStringLiteral("/state")})
                  .join(u'|'));

    // After bootout, show must list no jobs at all.
    ASSERT_EQ(launchctl({QStringLiteral("bootout"), domain() + QStringLiteral("/t.interval")}), 0);
    QString shown;
    ASSERT_EQ(m_machine.sim({QStringLiteral("show")}, &shown), 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("launchd jobs none\n"))) << shown.toStdString();
}

TEST_F(LaunchdSupervisorTest, StoppingEndsEveryJobWithItsChildren) {
    // The job backgrounds a `sleep 30`, records its pid and waits, so the recorded pid is a child
    // of the job rather than the job itself.
    loadAgent(QStringLiteral("t.long"),
              QStringLiteral("sleep 30 & echo $! > ") + file(QStringLiteral("child")) +
                  QStringLiteral("; wait"),
              true, std::nullopt);
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return !readText(file(QStringLiteral("child"))).trimmed().isEmpty(); }));
    const qint64 child = readText(file(QStringLiteral("child"))).trimmed().toLongLong();
    ASSERT_TRUE(processExists(child));
    QString shown;
    ASSERT_EQ(m_machine.sim({QStringLiteral("show")}, &shown), 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("launchd job ") + domain() +
                               QStringLiteral("/t.long, runs 1, running\n")))
        << shown.toStdString();

    // Stopping launchd must return 0 and end that background child too, not only the job's shell.
    EXPECT_EQ(m_launchd.stop(), 0);
    EXPECT_TRUE(testkit::pumpUntil([&] { return !processExists(child); }));
}

TEST_F(LaunchdSupervisorTest, RunsARegisteredDaemonUntilItIsUnregistered) {
    const QString bundle = file(QStringLiteral("Daemon.app"));
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/Library/LaunchDaemons")));
    const QString program = bundle + QStringLiteral("/Contents/MacOS/daemon");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its own pid and then execs sleep, so the recorded pid stays the
        // running daemon's.
        script.write(
            ("#!/bin/sh\necho $$ > '" + file(QStringLiteral("daemon")) + "'\nexec sleep 30\n")
                .toUtf8());
    }
    // Owner read, write and execute make the script runnable as the daemon's program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString plistPath =
        bundle + QStringLiteral("/Contents/Library/LaunchDaemons/t.daemon.plist");
    {
        QFile plist(plistPath);
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        plist.write(*platform::PropertyListSerialization::xmlData(
            Dictionary{{QStringLiteral("Label"), "t.daemon"},
                       {QStringLiteral("BundleProgram"), "Contents/MacOS/daemon"}}));
    }
    // Replaces service-management.json with a single daemon entry carrying `status`, the bundle
    // and the plist path; the assertion prints the write error on failure.
    const auto registrations = [&](int status) {
        const auto written = runtime::posix::replaceFile(
            m_machine.path(QStringLiteral("/sim/service-management.json")),
            QJsonDocument(
                QJsonObject{{QStringLiteral("daemons"),
                             QJsonObject{{QStringLiteral("t.daemon.plist"),
                                          QJsonObject{{QStringLiteral("status"), status},
                                                      {QStringLiteral("bundle"), bundle},
                                                      {QStringLiteral("plist"), plistPath}}}}}})
                .toJson(),
            runtime::posix::FileMode::standard);
        ASSERT_TRUE(written.has_value()) << written.error().description().toStdString();
    };

    // The status is written as 2 and then as 1; the test then waits for the daemon's pid file to
    // show that it runs.
    registrations(2);
    registrations(1);
    ASSERT_TRUE(testkit::pumpUntil(
        [&] { return !readText(file(QStringLiteral("daemon"))).trimmed().isEmpty(); }));
    const qint64 pid = readText(file(QStringLiteral("daemon"))).trimmed().toLongLong();
    EXPECT_TRUE(processExists(pid));

    // Writing status 0 must end the daemon's process.
    registrations(0);
    EXPECT_TRUE(testkit::pumpUntil([&] { return !processExists(pid); }));
}

TEST_F(LaunchdSupervisorTest, OneLaunchdPerMachine) {
    QString said;
    // The fixture's launchd already runs for this root, so a second one must exit 1 and name the
    // root.
    EXPECT_EQ(m_machine.sim({QStringLiteral("launchd")}, &said), 1);
    EXPECT_TRUE(said.contains(QStringLiteral("launchd already runs for ") + m_machine.root()))
        << said.toStdString();
}

} // namespace
} // namespace wyndlark
