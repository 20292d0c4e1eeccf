/*
 * Runs the helper daemon executable from the build bundle against a `testkit::SimulatedMachine`
 * and calls it through copies of a probe program, laid out in bundles that are signed, unsigned or
 * altered as each test needs. `startDaemon` launches the daemon and returns once its socket
 * accepts a connection. `callLater` and `call` run a client with options and at most one request
 * line as its last argument, and `finish` collects its exit code, standard output and standard
 * error. The tests judge the daemon by those answers, by the pmset runs the machine logs and by
 * the lease file under the machine's root. `TearDown` kills any clients before stopping the
 * daemon.
 */
#include "helper/FileLeaseStore.h"
#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "platform/xpc/UnixSocketPath.h"
#include "platform/xpc/XpcListener.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/QtPrinters.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace wyndlark;
using namespace wyndlark::helper;
using namespace std::chrono_literals;

namespace {

using testkit::modeOf;

// Milliseconds since the epoch divided by 1000, giving the seconds-since-1970 unit that request
// deadlines use.
double wallNow() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Trims the encoder's trailing newline so the request can travel as a single command-line argument
// of the probe.
QByteArray request(const QString& selector, bool enable = false, double deadline = 0) {
    return HelperWire::encode({selector, enable, deadline}).trimmed();
}

QByteArray ping() {
    return request(HelperWire::pingSelector());
}

// `exitCode` stays -1 when the process did not exit normally, which is how `finish` reports a
// crash.
struct Answer {
    int exitCode = -1;
    QString out;
    QString err;
};

// The daemon as launchd would run it, on a fresh machine, with clients that are copies of the
// probe in bundles signed as each test needs.
class DaemonTest : public ::testing::Test {
protected:
    // `rootLength` goes to the simulated machine; 0 keeps its default root, and
    // `DaemonUnderALongRootTest` asks for 150 characters.
    explicit DaemonTest(int rootLength = 0)
        : machine(rootLength) {}

    void SetUp() override {
        ASSERT_EQ(machine.error(), "");
        ASSERT_TRUE(clients.isValid());
        // Gives others read and execute on the clients directory, so a client run under another
        // uid, such as `--as-user 65534`, can still reach its executable.
        QFile::setPermissions(clients.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
        // The one client signed with the application's own identifier and team; the tests that
        // expect an answer call through it.
        app =
            client("App.app", HelperConstants::appIdentifier(), HelperConstants::teamIdentifier());
    }

    void TearDown() override {
        // Clients go first, so none is left talking to a daemon that is being stopped.
        for (auto& process : running) {
            process->kill();
            process->waitForFinished(5000);
        }
        if (daemon.state() != QProcess::NotRunning) {
            // SIGTERM first, with SIGKILL only if the daemon has not ended within five seconds.
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) {
                daemon.kill();
                daemon.waitForFinished(5000);
            }
        }
    }

    // Lays out a client bundle around the probe; signs it when a team is given.
    QString client(const QString& name, const QString& identifier, const QString& team) {
        const QString bundle = clients.path() + u'/' + name;
        const QString probe =
            QCoreApplication::applicationDirPath() + QStringLiteral("/wyndlark-helper-probe");
        // Failures here are EXPECT, not ASSERT, because this helper returns a path and a fatal
        // assertion cannot leave it early; the test goes on and fails later.
        EXPECT_EQ(testkit::makeBundle(bundle, probe, identifier, "Wyndlark"), "");
        if (!team.isEmpty()) {
            EXPECT_EQ(testkit::signCode(bundle, testkit::developerIdentity(team)), "");
        }
        // The path of the executable inside the bundle; `absolutePath().chopped(15)` later removes
        // "/Contents/MacOS" to get the bundle back.
        return bundle + QStringLiteral("/Contents/MacOS/Wyndlark");
    }

    QString socketPath() const {
        // Both paths lie under the simulated root, so no test touches the real /var.
        return machine.path("/var/run/" + HelperConstants::machService() + ".sock");
    }
    QString leasePath() const { return machine.path("/var/db/wyndlark/lease.json"); }

    // `descriptors`, when given, is the soft and hard limit of open files launchd hands down.
    void startDaemon(std::optional<rlimit> descriptors = std::nullopt) {
        daemon.setProgram(QString::fromUtf8(build::kBuildBundle) +
                          QStringLiteral("/Contents/MacOS/WyndlarkHelper"));
        // The daemon's output goes straight to this test's output, where it can be read when a
        // test fails.
        daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        if (descriptors) {
            // The modifier runs in the child between fork and exec, so only the daemon starts with
            // this limit.
            daemon.setChildProcessModifier(
                [limit = *descriptors] { ::setrlimit(RLIMIT_NOFILE, &limit); });
        }
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // Listening once a connection goes through (the daemon then drops this unsigned caller).
        ASSERT_TRUE(testkit::pumpUntil(
            [&] { return platform::UnixSocketPath::connect(socketPath()).has_value(); }));
    }

    // Callers start with the loader left alone, whatever this test process was given.
    static QProcessEnvironment callerEnvironment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The daemon refuses a caller carrying any of these, as
        // `RefusesTheSignedApplicationCarryingCodeThatIsNotItsOwn` shows, so a caller inheriting
        // them from a sanitizer or test run would be refused for the wrong reason.
        for (const char* variable : {"LD_PRELOAD", "LD_AUDIT", "LD_LIBRARY_PATH"}) {
            environment.remove(QString::fromLatin1(variable));
        }
        return environment;
    }

    std::unique_ptr<QProcess>
    callLater(const QString& executable, const QByteArray& line, const QStringList& options = {},
              const QProcessEnvironment& environment = callerEnvironment()) {
        auto process = std::make_unique<QProcess>();
        QStringList arguments = options;
        // An empty line passes options only, for probe modes that take their requests from those
        // options.
        if (!line.isEmpty()) {
            arguments << QString::fromUtf8(line);
        }
        process->setProcessEnvironment(environment);
        process->start(executable, arguments);
        // Returns without waiting for the end, so the caller can talk to the running client or
        // start others alongside it.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    // Waits for the process's next line of output.
    static QString nextLine(QProcess& process) {
        // Up to 20 seconds with the event loop running; the line is trimmed of its newline below.
        EXPECT_TRUE(testkit::pumpUntil([&] { return process.canReadLine(); }, 20s));
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    static Answer finish(QProcess& process) {
        // It may have ended already, while the event loop ran for an earlier wait.
        EXPECT_TRUE(process.state() == QProcess::NotRunning || process.waitForFinished(30000));
        // A crash or kill yields -1 rather than whatever `exitCode` holds then.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    Answer call(const QString& executable, const QByteArray& line, const QStringList& options = {},
                const QProcessEnvironment& environment = callerEnvironment()) {
        auto process = callLater(executable, line, options, environment);
        return finish(*process);
    }

    // Waits until `count` pmset runs with these arguments have been logged.
    bool waitForPmset(const QStringList& arguments, std::size_t count = 1) {
        // `>=` rather than `==`, so a later run with the same arguments does not make the wait
        // fail.
        return testkit::pumpUntil([&] { return pmsetRuns(arguments).size() >= count; }, 15s);
    }
    std::vector<platform::CommandLog::Entry> pmsetRuns(const QStringList& arguments) const {
        auto runs = machine.commands("/usr/bin/pmset");
        // Keeps only runs whose argument list matches exactly, in order;
        // `{"-a","disablesleep","1"}` does not match a run with extra arguments.
        std::erase_if(runs, [&](const auto& run) { return run.arguments != arguments; });
        return runs;
    }

    void writeLease(const QByteArray& json) const {
        // Creates the lease directory first, since on a fresh machine it does not exist before the
        // daemon writes a lease.
        QDir().mkpath(QFileInfo(leasePath()).absolutePath());
        QFile file(leasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    testkit::SimulatedMachine machine;
    QTemporaryDir clients;
    QString app;
    QProcess daemon;
    std::vector<std::unique_ptr<QProcess>> running;
};

// The pmset arguments that turn the disablesleep setting on and off; `pmsetRuns` matches them as
// exact argument lists.
const QStringList kSleepOn{"-a", "disablesleep", "1"};
const QStringList kSleepOff{"-a", "disablesleep", "0"};
// The ping reply as the probe prints it.
const QString kVersion = "{\"version\":2}";
const QString kOk = "{\"message\":\"\",\"status\":0}";
// What the probe prints on standard error when the daemon closes the connection on it.
const QString kRefused = "the helper refused the connection";

// The file a process runs now.
QString runningFileOf(qint64 pid) {
    // /proc/<pid>/exe follows exec, so it shows when a process has replaced its program.
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// "Max open files" of a process: its soft and hard limit.
QString openFilesLimitOf(qint64 pid) {
    // Reads the Linux limits table of the process; an empty string means it could not be read or
    // has no such row.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files")) {
            // `mid(14)` skips the 14 characters of "Max open files" and `simplified` collapses the
            // padding, so a row like "Max open files  32  32  files" gives "32 32" from the first
            // two fields.
            const QList<QByteArray> fields = line.mid(14).simplified().split(' ');
            return QString::fromLatin1(fields.value(0) + ' ' + fields.value(1));
        }
    }
    return {};
}

// Takes a copy of the process's listening socket, as a process with the right to do so can, and
// shuts it down; the process's own descriptor then accepts nothing any more.
bool shutDownListeningSocketOf(qint64 pid) {
    // pidfd_getfd gives this process a descriptor for the same open socket as the one the daemon
    // holds, so shutting the copy down also shuts down the daemon's.
    const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool found = false;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // Every descriptor number of the process is tried; numbers that cannot be copied yield an
    // invalid descriptor and are skipped.
    for (const QString& name : descriptors.entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const UniqueFd copy(
            static_cast<int>(::syscall(SYS_pidfd_getfd, process.get(), name.toInt(), 0)));
        int listening = 0;
        socklen_t length = sizeof listening;
        // SO_ACCEPTCONN is 1 only for a socket in the listening state, which singles out the
        // listener among the daemon's descriptors.
        if (copy.isValid() &&
            ::getsockopt(copy.get(), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 &&
            listening == 1) {
            // Each listening socket found overwrites `found`, so the result is that of the last
            // one.
            found = ::shutdown(copy.get(), SHUT_RDWR) == 0;
        }
    }
    return found;
}

} // namespace

// Sleep is held on the machine and the lease on file expired a minute ago, so the daemon must
// revert at start; the fault delays that one revert by six seconds to leave the start mid-revert
// while the ping is sent.
TEST_F(DaemonTest, AnswersPingWhileItsStartStillPutsBackAnExpiredLease) {
    (void)machine.pmset(kSleepOn);
    writeLease("{\"sleepDisabled\":true,\"lowPower\":false,\"deadline\":" +
               QByteArray::number(wallNow() - 60, 'f', 3) + "}");
    machine.setFault("pmset", R"({"args":["-a","disablesleep","0"],"delay":6,"times":1})");
    startDaemon();

    ASSERT_TRUE(waitForPmset(kSleepOff)) << "start reverts the lease that is past its deadline";
    EXPECT_EQ(call(app, ping()).out, "{\"version\":2}");
    // The lease still on disk and sleep still disabled show the ping was answered before the
    // delayed revert finished.
    EXPECT_TRUE(QFile::exists(leasePath())) << "the start was still reverting";
    EXPECT_EQ(machine.sleepDisabled(), true);

    // Once the delayed pmset ends, the lease file goes and sleep is enabled again.
    ASSERT_TRUE(testkit::pumpUntil([&] { return !QFile::exists(leasePath()); }, 15s));
    EXPECT_EQ(machine.sleepDisabled(), false);
}

TEST_F(DaemonTest, HoldsSleepUnderALeaseAndPutsItBackAtTheDeadline) {
    startDaemon();
    const Answer answer =
        call(app, request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 6));
    EXPECT_EQ(answer.out, "{\"message\":\"\",\"status\":0}") << answer.err.toStdString();
    EXPECT_EQ(machine.sleepDisabled(), true);
    const LeaseRecord record = FileLeaseStore(leasePath()).load();
    const auto* lease = record.as<LeaseRecord::Held>();
    ASSERT_NE(lease, nullptr);
    EXPECT_TRUE(lease->lease.sleepDisabled);
    // The lease file is readable by its owner only and its directory by its owner only.
    EXPECT_EQ(modeOf(leasePath()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(leasePath()).absolutePath()), 0700u);
    const auto runs = machine.commands("/usr/bin/pmset");
    ASSERT_FALSE(runs.empty());
    // The logged environment lists variable names: pmset ran with only LC_ALL and PATH set.
    EXPECT_EQ(runs.front().environment, (QStringList{"LC_ALL", "PATH"}));

    ASSERT_TRUE(testkit::pumpUntil([&] { return !QFile::exists(leasePath()); }, 20s));
    EXPECT_EQ(machine.sleepDisabled(), false);
    // Exactly one revert, showing the deadline is acted on once.
    EXPECT_EQ(pmsetRuns(kSleepOff).size(), 1u);
}

TEST_F(DaemonTest, ServesOnlyRootAndTheConsoleUser) {
    startDaemon();
    // Uid 65534 stands for an ordinary user; the three console states below are a different user,
    // that same user, and the login window with nobody logged in.
    const QStringList asNobody{"--as-user", "65534", "--no-helper-check"};

    ASSERT_EQ(machine.sim({"console", "1000"}), 0);
    const Answer refused =
        call(app, request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 60), asNobody);
    // Exit code 2 together with the refusal message is the probe's result for a closed connection.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "the helper refused the connection");

    ASSERT_EQ(machine.sim({"console", "65534"}), 0);
    EXPECT_EQ(call(app, ping(), asNobody).out, "{\"version\":2}");

    ASSERT_EQ(machine.sim({"console", "loginwindow"}), 0);
    EXPECT_EQ(call(app, ping(), asNobody).exitCode, 2);
    EXPECT_EQ(call(app, ping()).out, "{\"version\":2}") << "root is served with nobody logged in";

    // None of the refused requests ran pmset, and ping runs none either.
    EXPECT_TRUE(machine.commands("/usr/bin/pmset").empty());
}

TEST_F(DaemonTest, GivesNothingToCodeThatDoesNotSatisfyTheClientRequirement) {
    startDaemon();
    const QString appId = HelperConstants::appIdentifier();
    const QString team = HelperConstants::teamIdentifier();
    // Signed like the application, then changed by adding a file inside the bundle, so its
    // signature no longer covers its contents.
    QString tampered = client("Tampered.app", appId, team);
    QFile added(clients.path() + "/Tampered.app/Contents/Resources.txt");
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.write("added after signing");
    added.close();
    // Each impostor differs from `app` in one thing only: no signature, another team, another
    // identifier, or contents changed after signing.
    const std::vector<std::pair<const char*, QString>> impostors = {
        {"unsigned", client("Unsigned.app", appId, {})},
        {"another team", client("Team.app", appId, "OTHERTEAM1")},
        {"another identifier", client("Other.app", "app.wyndlark.Other", team)},
        {"changed after signing", tampered},
    };
    const QByteArray enable = request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 60);
    for (const auto& [what, executable] : impostors) {
        const Answer answer = call(executable, enable);
        EXPECT_EQ(answer.err, "the helper refused the connection")
            << what << ": " << answer.err.toStdString();
    }

    // This test process is not signed either, whatever it runs as.
    std::optional<HelperChannel::Outcome> outcome;
    // This process talks to the socket directly through `HelperChannel::exchange`; the coroutine
    // stores the outcome, and the event loop is pumped until it arrives.
    auto exchange = [&]() -> QCoro::Task<void> {
        auto sent = HelperChannel::exchange(socketPath(), enable + '\n', runtime::Seconds(10), {});
        outcome = co_await sent;
    };
    auto task = exchange();
    ASSERT_TRUE(testkit::pumpUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->answer);
    EXPECT_EQ(outcome->answer.error(), HelperChannelError(HelperChannelError::Refused{}));

    // Refused callers ran no pmset and wrote no lease.
    EXPECT_TRUE(machine.commands("/usr/bin/pmset").empty());
    EXPECT_FALSE(QFile::exists(leasePath()));
    EXPECT_EQ(call(app, ping()).out, "{\"version\":2}") << "the application itself is served";
}

TEST_F(DaemonTest, ServesConcurrentEnablesInOrderWhileRenewAndPingPassTheBlockedGate) {
    // The first pmset holds the gate long enough for everything below to pass it, however
    // loaded the machine is.
    machine.setFault("pmset", R"({"args":["-a","disablesleep","1"],"delay":10,"times":1})");
    startDaemon();
    const double first = wallNow() + 600;
    const double second = wallNow() + 1200;
    auto firstCall = callLater(app, request(HelperWire::setSleepDisabledSelector(), true, first));
    // The second enable is sent only once the first has reached pmset, so it must queue behind the
    // first.
    ASSERT_TRUE(waitForPmset(kSleepOn));
    auto secondCall = callLater(app, request(HelperWire::setSleepDisabledSelector(), true, second));

    EXPECT_EQ(call(app, ping()).out, "{\"version\":2}");
    const double renewed = wallNow() + 900;
    EXPECT_EQ(call(app, request(HelperWire::renewLeaseSelector(), false, renewed)).out,
              "{\"message\":\"\",\"status\":0}");
    // Still one run: the ping and the renewal were answered while the first enable was still
    // inside pmset.
    EXPECT_EQ(pmsetRuns(kSleepOn).size(), 1u) << "ping and renew did not wait for pmset";
    const LeaseRecord renewedRecord = FileLeaseStore(leasePath()).load();
    ASSERT_TRUE(renewedRecord.is<LeaseRecord::Held>());
    // The renewal changed the held lease's deadline to its own value, to within a millisecond.
    EXPECT_NEAR(runtime::secondsSince1970(renewedRecord.as<LeaseRecord::Held>()->lease.deadline),
                renewed, 0.001);

    EXPECT_EQ(finish(*firstCall).out, "{\"message\":\"\",\"status\":0}");
    EXPECT_EQ(finish(*secondCall).out, "{\"message\":\"\",\"status\":0}");
    const auto runs = pmsetRuns(kSleepOn);
    ASSERT_EQ(runs.size(), 2u);
    const auto started = [](const platform::CommandLog::Entry& run) {
        return QDateTime::fromString(run.time, Qt::ISODateWithMs).toMSecsSinceEpoch();
    };
    // The second run started at least 9.9 seconds after the first, that is after the ten-second
    // delay with 100 ms of slack, so the two were not run side by side.
    EXPECT_GE(started(runs[1]) - started(runs[0]), 9900) << "the second ran after the first";
    const LeaseRecord record = FileLeaseStore(leasePath()).load();
    const auto* lease = record.as<LeaseRecord::Held>();
    ASSERT_NE(lease, nullptr);
    // The last enable's deadline, 1200 seconds ahead, is the one left on file, replacing the
    // renewed 900.
    EXPECT_NEAR(runtime::secondsSince1970(lease->lease.deadline), second, 0.001);
}

TEST_F(DaemonTest, TheRunningCodeIsTrustedOnlyWhileTheFileOnDiskIsTheOneRunning) {
    // No daemon is needed: in `--running` mode the probe reports on the code it is running, after
    // a newline on its input.
    auto intact = callLater(app, {}, {"--running"});
    intact->write("\n");
    const Answer read = finish(*intact);
    // The first line names the bundle: `absolutePath()` ends in "/Contents/MacOS", 15 characters,
    // which `chopped(15)` removes.
    EXPECT_EQ(read.out.split('\n').value(0), QFileInfo(app).absolutePath().chopped(15));
    EXPECT_TRUE(read.out.endsWith("certificate leaf[subject.OU] = \"" +
                                  HelperConstants::teamIdentifier() + "\""))
        << read.out.toStdString();

    auto replaced = callLater(app, {}, {"--running"});
    // A new file takes the path while the old one runs.
    ASSERT_TRUE(QFile::copy(app, app + ".new"));
    ASSERT_EQ(
        ::rename(QFile::encodeName(app + ".new").constData(), QFile::encodeName(app).constData()),
        0);
    replaced->write("\n");
    const Answer refused = finish(*replaced);
    EXPECT_TRUE(refused.out.contains(
        "(SecCodeCheckValidity, the code on disk is not the code that is running)"))
        << refused.out.toStdString();
}

TEST_F(DaemonTest, ServesNothingWrittenBeforeTheCallerWasCheckedOrByAnotherProcess) {
    startDaemon();
    const QString attacker = client("Unsigned.app", HelperConstants::appIdentifier(), {});
    // A deadline 60 seconds short of 31 days ahead; nothing in this test depends on it being
    // refused for its length.
    const QByteArray enable =
        request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 31 * 86400 - 60);
    // An unsigned program connects, then runs the signed application in its own place and hands
    // it the connection, so that the daemon finds the application behind it. Either the unsigned
    // program wrote its request before the exec, or a child it forked first writes it afterwards.
    for (const QString attack : {"--write-then-exec", "--child-writes"}) {
        SCOPED_TRACE(attack.toStdString());
        const pid_t daemonPid = static_cast<pid_t>(daemon.processId());
        // Stopped meanwhile, the daemon checks the caller only once the application runs there.
        ASSERT_EQ(::kill(daemonPid, SIGSTOP), 0);
        auto process = callLater(attacker, {}, {attack, QString::fromUtf8(enable), app});
        const bool swapped =
            testkit::pumpUntil([&] { return runningFileOf(process->processId()) == app; });
        ASSERT_EQ(::kill(daemonPid, SIGCONT), 0);
        ASSERT_TRUE(swapped);

        // A ping served afterwards shows the daemon went on serving once the earlier connection
        // was dealt with.
        EXPECT_EQ(call(app, ping()).out, kVersion) << "served after the attacker's connection";
        if (attack == u"--child-writes") {
            EXPECT_EQ(nextLine(*process), "no reply");
        }
        // Closing the client's input is its signal to finish; exit code 0 is the probe's own
        // success.
        process->closeWriteChannel();
        EXPECT_EQ(finish(*process).exitCode, 0);
    }
    // A request served would have run pmset by now.
    EXPECT_TRUE(pmsetRuns(kSleepOn).empty());
    EXPECT_FALSE(QFile::exists(leasePath()));
}

TEST_F(DaemonTest, ServesNothingSentAfterTheCheckedApplicationExecsOtherCode) {
    startDaemon();
    const QString attacker = client("Unsigned.app", HelperConstants::appIdentifier(), {});
    const QString enable = QString::fromUtf8(
        request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 31 * 86400 - 60));
    // The application is checked and told it is ready; then it execs an unsigned program that
    // keeps the connection and sends the request. That program may also exec the application
    // again before the daemon reads the request, so that the same file runs once more.
    struct Case {
        const char* what;
        QStringList user;
        bool backToTheApplication;
    };
    const QStringList asConsoleUser{"--as-user", "65534"};
    const std::vector<Case> cases = {
        {"as root", {}, false},
        {"as root, the application again", {}, true},
        {"as the console user", asConsoleUser, false},
        {"as the console user, the application again", asConsoleUser, true},
    };
    // The console user is 65534, so in the console-user cases the application itself is a caller
    // the daemon serves.
    ASSERT_EQ(machine.sim({"console", "65534"}), 0);
    const pid_t daemonPid = static_cast<pid_t>(daemon.processId());
    for (const auto& [what, user, backToTheApplication] : cases) {
        SCOPED_TRACE(what);
        QStringList options = user;
        // The option list is passed to the probe in this order; the application path is added last
        // only in the cases that exec back to it.
        options << "--exec-after-ready" << attacker << "--send-on-3" << enable;
        if (backToTheApplication) {
            options << app;
        }
        auto process = callLater(app, {}, options);
        // The application prints "ready" once the daemon has checked it; the newline written next
        // lets it go on.
        ASSERT_EQ(nextLine(*process), "ready");
        if (backToTheApplication) {
            // Stopped meanwhile, the daemon reads the request only once the application runs
            // there again.
            ASSERT_EQ(::kill(daemonPid, SIGSTOP), 0);
        }
        process->write("\n");
        if (backToTheApplication) {
            EXPECT_EQ(nextLine(*process), "written");
            // Waits until /proc shows the application running again before the daemon is resumed.
            const bool again =
                testkit::pumpUntil([&] { return runningFileOf(process->processId()) == app; });
            ASSERT_EQ(::kill(daemonPid, SIGCONT), 0);
            ASSERT_TRUE(again);
        }
        // Every case ends with the request unanswered.
        EXPECT_EQ(nextLine(*process), "no reply");
        EXPECT_EQ(finish(*process).exitCode, 0);
    }
    EXPECT_TRUE(pmsetRuns(kSleepOn).empty());
    EXPECT_FALSE(QFile::exists(leasePath()));
    // The daemon still answers the application once all four cases are over.
    const Answer served = call(app, ping());
    EXPECT_EQ(served.out, kVersion) << served.err.toStdString();
}

TEST_F(DaemonTest, ServesTheApplicationWithinASecondWhileAnotherUserFloods) {
    startDaemon();
    const QString appId = HelperConstants::appIdentifier();
    // Each flooder keeps 200 connections open as user 65534, opening another as soon as the
    // daemon closes one, and holding those it was told are ready.
    struct Case {
        const char* what;
        QString console;
        QString flooder;
    };
    // The flood comes from uid 65534 in each case: not at the console, at the console but signed
    // by another team, and at the console signed as the application.
    const std::vector<Case> cases = {
        {"a user who is not served", "1000", client("Unsigned.app", appId, {})},
        {"the console user, signed by another team", "65534",
         client("Team.app", appId, "OTHERTEAM1")},
        {"the console user, signed as the application", "65534", app},
    };
    for (const auto& [what, console, flooder] : cases) {
        SCOPED_TRACE(what);
        ASSERT_EQ(machine.sim({"console", console}), 0);
        auto flood = callLater(flooder, {}, {"--as-user", "65534", "--churn", "200"});
        ASSERT_EQ(nextLine(*flood), "flooding");
        // Forty pings from root, whose output reads "served N of 40, ..."; the second-to-last word
        // is checked against 1000 below, the bound the test's name states as a second.
        const Answer pings = call(app, {}, {"--no-helper-check", "--pings", "40"});
        EXPECT_EQ(pings.out.section(u',', 0, 0), "served 40 of 40") << pings.err.toStdString();
        EXPECT_LT(pings.out.section(u' ', -2, -2).toInt(), 1000) << pings.out.toStdString();
        flood->closeWriteChannel();
        EXPECT_EQ(finish(*flood).exitCode, 0);
    }
}

TEST_F(DaemonTest, RefusesTheSignedApplicationCarryingCodeThatIsNotItsOwn) {
    startDaemon();
    const QString library =
        QCoreApplication::applicationDirPath() + QStringLiteral("/libwyndlark-probe-injected.so");
    QTemporaryDir libraries;
    // The sanitizers' runtime refuses to start behind a preloaded library, and cannot look for
    // leaks in a process that is already traced.
    const auto with = [](const QString& variable, const QString& value) {
        QProcessEnvironment environment = callerEnvironment();
        if (!variable.isEmpty()) {
            environment.insert(variable, value);
        }
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") +
                                               ":verify_asan_link_order=0:detect_leaks=0");
        return environment;
    };
    struct Case {
        const char* what;
        QStringList options;
        QProcessEnvironment environment;
    };
    // The audit library and the library path name the fresh empty temporary directory; `--load`
    // and `--traced` carry their code into the application through the probe instead of the
    // environment.
    const std::vector<Case> cases = {
        {"a preloaded library", {}, with("LD_PRELOAD", library)},
        {"an audit library", {}, with("LD_AUDIT", libraries.path() + "/audit.so")},
        {"a library path", {}, with("LD_LIBRARY_PATH", libraries.path())},
        {"a library loaded from outside its bundle", {"--load", library}, callerEnvironment()},
        {"a tracer", {"--traced"}, with({}, {})},
    };
    const QByteArray enable = request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 60);
    for (const auto& [what, options, environment] : cases) {
        const Answer answer = call(app, enable, options, environment);
        // The loader may have said something first.
        EXPECT_EQ(answer.err.split('\n').last(), kRefused)
            << what << ": " << answer.out.toStdString();
    }
    // None of these requests ran pmset or left a lease, yet the application run cleanly is still
    // answered.
    EXPECT_TRUE(machine.commands("/usr/bin/pmset").empty());
    EXPECT_FALSE(QFile::exists(leasePath()));
    EXPECT_EQ(call(app, ping()).out, kVersion) << "the application as it was signed is served";
}

TEST_F(DaemonTest, DropsARequestThatNamesAMemberTwiceOrRunsPastTheLineLimit) {
    startDaemon();
    const QByteArray opening = R"({"selector":"pingWithReply:")";
    // The opening is 28 bytes, so 4067 spaces and the closing brace make a line of exactly 4096
    // bytes, which must be served.
    QByteArray fitting = opening + QByteArray(4096 - opening.size() - 1, ' ') + '}';
    ASSERT_EQ(fitting.size(), 4096);
    // A duplicate key at the top level and one nested inside another member are both dropped, as
    // is a ping padded past the limit with 5000 spaces; only the 4096-byte line is answered.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {R"({"selector":"pingWithReply:","selector":"revertHeldWithReply:"})", ""},
        {R"({"selector":"pingWithReply:","x":{"a":1,"a":2}})", ""},
        {ping() + QByteArray(5000, ' '), ""},
        {fitting, kVersion},
    };
    for (const auto& [line, answer] : cases) {
        const Answer served = call(app, line);
        EXPECT_EQ(served.out, answer) << line.left(80).constData();
        if (answer.isEmpty()) {
            // A dropped request gets no answer, only the closed connection.
            EXPECT_EQ(served.err, "the connection closed without an answer");
        }
    }
}

TEST_F(DaemonTest, AnswersACallerThatShutsItsWritingSideAfterItsRequest) {
    startDaemon();
    const QByteArray enable =
        request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 600);
    // The probe sends the request and then shuts down its writing side; the daemon must still
    // answer and act.
    const Answer answer = call(app, {}, {"--half-close", QString::fromUtf8(enable)});
    EXPECT_EQ(answer.out, kOk);
    EXPECT_EQ(pmsetRuns(kSleepOn).size(), 1u);
    EXPECT_EQ(machine.sleepDisabled(), true);
}

TEST_F(DaemonTest, TurnsAwayCallersPastItsBoundAtOnceAndServesAgainAfterwards) {
    // A generous descriptor limit, so the bound met here is the number of connections per user,
    // not open files.
    startDaemon(rlimit{4096, 4096});
    EXPECT_EQ(call(app, ping()).out, kVersion);

    // Idle connections from the application itself, which passes every check: as many as one
    // user may hold are kept.
    auto flood = callLater(app, {}, {"--flood", "140"});
    constexpr int kept = platform::XpcListener::maxConnectionsPerUser;
    // Of 140 idle connections, `maxConnectionsPerUser` are told they are ready and the rest are
    // closed at once; none is left waiting without either.
    EXPECT_EQ(nextLine(*flood),
              QStringLiteral("ready %1 closed %2 silent 0").arg(kept).arg(140 - kept));
    // With the user's bound taken, a further call from the same user is refused.
    const Answer turnedAway = call(app, ping());
    EXPECT_EQ(turnedAway.err, kRefused);

    flood->closeWriteChannel();
    EXPECT_EQ(finish(*flood).exitCode, 0);
    // Once the idle connections end, the daemon serves again; the wait allows for it noticing them
    // close.
    EXPECT_TRUE(testkit::pumpUntil([&] { return call(app, ping()).out == kVersion; }));
}

TEST_F(DaemonTest, RaisesItsDescriptorLimitAndOutlivesRunningOutOfDescriptors) {
    // Soft limit 16 and hard limit 32; the daemon must raise its soft limit to the hard one, which
    // /proc then shows as "32 32".
    startDaemon(rlimit{16, 32});
    EXPECT_EQ(openFilesLimitOf(daemon.processId()), "32 32");
    EXPECT_EQ(call(app, ping()).out, kVersion);

    // More connections than descriptors: each is told it is ready, or closed at once.
    auto flood = callLater(app, {}, {"--flood", "200"});
    // With 200 connections against 32 descriptors, every connection still hears something, ready
    // or closed, and none is left silent.
    EXPECT_TRUE(nextLine(*flood).endsWith(" silent 0"));
    flood->closeWriteChannel();
    EXPECT_EQ(finish(*flood).exitCode, 0);

    EXPECT_TRUE(testkit::pumpUntil([&] { return call(app, ping()).out == kVersion; }));
    // The daemon is still running after running out of descriptors.
    EXPECT_EQ(daemon.state(), QProcess::Running);
}

TEST_F(DaemonTest, ExitsWithAFailureOnceItsListenerStopsAccepting) {
    startDaemon();
    // Shutting down the listener from outside leaves a daemon that can no longer be reached.
    ASSERT_TRUE(shutDownListeningSocketOf(daemon.processId()));
    ASSERT_TRUE(daemon.waitForFinished(10000)) << "a daemon that cannot be reached lives on";
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    // Exit code 1 after a normal exit, not a crash or a hang.
    EXPECT_EQ(daemon.exitCode(), 1) << "launchd starts it again only after a failure";
}

TEST_F(DaemonTest, ChecksAnExecutableAfreshOnceItChanges) {
    startDaemon();
    EXPECT_EQ(call(app, ping()).out, kVersion);
    {
        QFile executable(app);
        // Appending bytes to the executable breaks its signature without changing its path.
        ASSERT_TRUE(executable.open(QIODevice::Append));
        executable.write("changed after signing");
    }
    EXPECT_EQ(call(app, ping()).err, kRefused);
    // Re-signing the whole bundle, found by removing "/Contents/MacOS" from the executable's
    // directory, makes the changed file valid again, and the next ping is served.
    ASSERT_EQ(testkit::signCode(QFileInfo(app).absolutePath().chopped(15),
                                testkit::developerIdentity(HelperConstants::teamIdentifier())),
              "");
    EXPECT_EQ(call(app, ping()).out, kVersion);
}

TEST_F(DaemonTest, ListensAndPutsBackWhenAFifoStandsAtItsLeaseFile) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(leasePath()).absolutePath()));
    // A FIFO at the lease path: opening it for reading would block until a writer appears, so the
    // daemon must still come up and listen.
    ASSERT_EQ(::mkfifo(QFile::encodeName(leasePath()).constData(), 0600), 0);
    startDaemon();
    EXPECT_EQ(call(app, ping()).out, kVersion);
    // Unreadable: both changes are taken as held and put back, which removes the FIFO.
    ASSERT_TRUE(testkit::pumpUntil([&] { return !QFileInfo::exists(leasePath()); }, 15s));
    EXPECT_EQ(pmsetRuns(kSleepOff).size(), 1u);
    EXPECT_EQ(pmsetRuns({"-b", "lowpowermode", "0"}).size(), 1u);
}

TEST_F(DaemonTest, PutsBackALeaseOnFileWhoseDeadlineLiesPastTheLongestLease) {
    (void)machine.pmset(kSleepOn);
    // A deadline of 1e308 seconds lies far past any lease the daemon grants; it is put back at
    // start, and the machine then reports no lease.
    writeLease("{\"sleepDisabled\":true,\"lowPower\":false,\"deadline\":1e308}");
    startDaemon();
    ASSERT_TRUE(testkit::pumpUntil([&] { return !QFile::exists(leasePath()); }, 15s));
    EXPECT_EQ(machine.sleepDisabled(), false);
    QString shown;
    ASSERT_EQ(machine.sim({"show"}, &shown), 0);
    EXPECT_TRUE(shown.contains("lease none")) << shown.toStdString();
}

// The daemon's socket path is longer than a socket address can hold.
class DaemonUnderALongRootTest : public DaemonTest {
protected:
    // With a 150-character root, the socket path is longer than a socket address can hold.
    DaemonUnderALongRootTest()
        : DaemonTest(150) {}
};

TEST_F(DaemonUnderALongRootTest, ServesThroughASocketPathPastTheAddressLimit) {
    ASSERT_EQ(machine.root().size(), 150);
    // More than 108 bytes, the size of `sun_path` in a Linux `sockaddr_un`, so the path cannot be
    // bound or connected to as it stands.
    ASSERT_GT(QFile::encodeName(socketPath()).size(), 108);
    startDaemon();
    EXPECT_EQ(call(app, ping()).out, kVersion);
    // Both a ping and an enable go through, so requests that change the machine work too, not only
    // the handshake.
    EXPECT_EQ(call(app, request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 600)).out,
              kOk);
    EXPECT_EQ(machine.sleepDisabled(), true);
}
