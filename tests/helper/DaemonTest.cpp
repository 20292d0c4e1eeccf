#include "helper/FileLeaseStore.h"
#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace wyndlark;
using namespace wyndlark::helper;
using namespace std::chrono_literals;

namespace {

using testkit::modeOf;

double wallNow() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QByteArray request(const QString& selector, bool enable = false, double deadline = 0) {
    return HelperWire::encode({selector, enable, deadline}).trimmed();
}

QByteArray ping() {
    return request(HelperWire::pingSelector());
}

struct Answer {
    int exitCode = -1;
    QString out;
    QString err;
};

// The daemon as launchd would run it, on a fresh machine, with clients that are copies of the
// probe in bundles signed as each test needs.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(machine.error(), "");
        ASSERT_TRUE(clients.isValid());
        QFile::setPermissions(clients.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther);
        app =
            client("App.app", HelperConstants::appIdentifier(), HelperConstants::teamIdentifier());
    }

    void TearDown() override {
        for (auto& process : running) {
            process->kill();
            process->waitForFinished(5000);
        }
        if (daemon.state() != QProcess::NotRunning) {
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
        EXPECT_EQ(testkit::makeBundle(bundle, probe, identifier, "Wyndlark"), "");
        if (!team.isEmpty()) {
            EXPECT_EQ(testkit::signCode(bundle, testkit::developerIdentity(team)), "");
        }
        return bundle + QStringLiteral("/Contents/MacOS/Wyndlark");
    }

    QString socketPath() const {
        return machine.path("/var/run/" + HelperConstants::machService() + ".sock");
    }
    QString leasePath() const { return machine.path("/var/db/wyndlark/lease.json"); }

    void startDaemon() {
        daemon.setProgram(QString::fromUtf8(build::kBuildBundle) +
                          QStringLiteral("/Contents/MacOS/WyndlarkHelper"));
        daemon.setProcessChannelMode(QProcess::ForwardedChannels);
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // Listening once a connection goes through (the daemon then drops this unsigned caller).
        ASSERT_TRUE(testkit::pumpUntil([&] {
            QLocalSocket socket;
            socket.connectToServer(socketPath());
            return socket.waitForConnected(100);
        }));
    }

    std::unique_ptr<QProcess> callLater(const QString& executable, const QByteArray& line,
                                        const QStringList& options = {}) {
        auto process = std::make_unique<QProcess>();
        QStringList arguments = options;
        if (!line.isEmpty()) {
            arguments << QString::fromUtf8(line);
        }
        process->start(executable, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    static Answer finish(QProcess& process) {
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    Answer call(const QString& executable, const QByteArray& line,
                const QStringList& options = {}) {
        auto process = callLater(executable, line, options);
        return finish(*process);
    }

    // Waits until `count` pmset runs with these arguments have been logged.
    bool waitForPmset(const QStringList& arguments, std::size_t count = 1) {
        return testkit::pumpUntil([&] { return pmsetRuns(arguments).size() >= count; }, 15s);
    }
    std::vector<platform::CommandLog::Entry> pmsetRuns(const QStringList& arguments) const {
        auto runs = machine.commands("/usr/bin/pmset");
        std::erase_if(runs, [&](const auto& run) { return run.arguments != arguments; });
        return runs;
    }

    void writeLease(const QByteArray& json) const {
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

const QStringList kSleepOn{"-a", "disablesleep", "1"};
const QStringList kSleepOff{"-a", "disablesleep", "0"};

} // namespace

TEST_F(DaemonTest, AnswersPingWhileItsStartStillPutsBackAnExpiredLease) {
    (void)machine.pmset(kSleepOn);
    writeLease("{\"sleepDisabled\":true,\"lowPower\":false,\"deadline\":" +
               QByteArray::number(wallNow() - 60, 'f', 3) + "}");
    machine.setFault("pmset", R"({"args":["-a","disablesleep","0"],"delay":6,"times":1})");
    startDaemon();

    ASSERT_TRUE(waitForPmset(kSleepOff)) << "start reverts the lease that is past its deadline";
    EXPECT_EQ(call(app, ping()).out, "{\"version\":2}");
    EXPECT_TRUE(QFile::exists(leasePath())) << "the start was still reverting";
    EXPECT_EQ(machine.sleepDisabled(), true);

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
    EXPECT_EQ(modeOf(leasePath()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(leasePath()).absolutePath()), 0700u);
    const auto runs = machine.commands("/usr/bin/pmset");
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().environment, (QStringList{"LC_ALL", "PATH"}));

    ASSERT_TRUE(testkit::pumpUntil([&] { return !QFile::exists(leasePath()); }, 20s));
    EXPECT_EQ(machine.sleepDisabled(), false);
    EXPECT_EQ(pmsetRuns(kSleepOff).size(), 1u);
}

TEST_F(DaemonTest, ServesOnlyRootAndTheConsoleUser) {
    startDaemon();
    const QStringList asNobody{"--as-user", "65534", "--no-helper-check"};

    ASSERT_EQ(machine.sim({"console", "1000"}), 0);
    const Answer refused =
        call(app, request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 60), asNobody);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "the connection closed without an answer");

    ASSERT_EQ(machine.sim({"console", "65534"}), 0);
    EXPECT_EQ(call(app, ping(), asNobody).out, "{\"version\":2}");

    ASSERT_EQ(machine.sim({"console", "loginwindow"}), 0);
    EXPECT_EQ(call(app, ping(), asNobody).exitCode, 2);
    EXPECT_EQ(call(app, ping()).out, "{\"version\":2}") << "root is served with nobody logged in";

    EXPECT_TRUE(machine.commands("/usr/bin/pmset").empty());
}

TEST_F(DaemonTest, GivesNothingToCodeThatDoesNotSatisfyTheClientRequirement) {
    startDaemon();
    const QString appId = HelperConstants::appIdentifier();
    const QString team = HelperConstants::teamIdentifier();
    QString tampered = client("Tampered.app", appId, team);
    QFile added(clients.path() + "/Tampered.app/Contents/Resources.txt");
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.write("added after signing");
    added.close();
    const std::vector<std::pair<const char*, QString>> impostors = {
        {"unsigned", client("Unsigned.app", appId, {})},
        {"another team", client("Team.app", appId, "OTHERTEAM1")},
        {"another identifier", client("Other.app", "app.wyndlark.Other", team)},
        {"changed after signing", tampered},
    };
    const QByteArray enable = request(HelperWire::setSleepDisabledSelector(), true, wallNow() + 60);
    for (const auto& [what, executable] : impostors) {
        const Answer answer = call(executable, enable);
        EXPECT_TRUE(answer.err.startsWith("the connection closed without an answer"))
            << what << ": " << answer.err.toStdString();
    }

    // This test process is not signed either, whatever it runs as.
    std::optional<HelperChannel::Outcome> outcome;
    auto exchange = [&]() -> QCoro::Task<void> {
        auto sent = HelperChannel::exchange(socketPath(), enable + '\n', runtime::Seconds(10), {});
        outcome = co_await sent;
    };
    auto task = exchange();
    ASSERT_TRUE(testkit::pumpUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->answer);
    EXPECT_EQ(outcome->answer.error(),
              HelperChannelError(HelperChannelError::ClosedWithoutAnswer{}));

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
    ASSERT_TRUE(waitForPmset(kSleepOn));
    auto secondCall = callLater(app, request(HelperWire::setSleepDisabledSelector(), true, second));

    EXPECT_EQ(call(app, ping()).out, "{\"version\":2}");
    const double renewed = wallNow() + 900;
    EXPECT_EQ(call(app, request(HelperWire::renewLeaseSelector(), false, renewed)).out,
              "{\"message\":\"\",\"status\":0}");
    EXPECT_EQ(pmsetRuns(kSleepOn).size(), 1u) << "ping and renew did not wait for pmset";
    const LeaseRecord renewedRecord = FileLeaseStore(leasePath()).load();
    ASSERT_TRUE(renewedRecord.is<LeaseRecord::Held>());
    EXPECT_NEAR(runtime::secondsSince1970(renewedRecord.as<LeaseRecord::Held>()->lease.deadline),
                renewed, 0.001);

    EXPECT_EQ(finish(*firstCall).out, "{\"message\":\"\",\"status\":0}");
    EXPECT_EQ(finish(*secondCall).out, "{\"message\":\"\",\"status\":0}");
    const auto runs = pmsetRuns(kSleepOn);
    ASSERT_EQ(runs.size(), 2u);
    const auto started = [](const platform::CommandLog::Entry& run) {
        return QDateTime::fromString(run.time, Qt::ISODateWithMs).toMSecsSinceEpoch();
    };
    EXPECT_GE(started(runs[1]) - started(runs[0]), 9900) << "the second ran after the first";
    const LeaseRecord record = FileLeaseStore(leasePath()).load();
    const auto* lease = record.as<LeaseRecord::Held>();
    ASSERT_NE(lease, nullptr);
    EXPECT_NEAR(runtime::secondsSince1970(lease->lease.deadline), second, 0.001);
}

TEST_F(DaemonTest, TheRunningCodeIsTrustedOnlyWhileTheFileOnDiskIsTheOneRunning) {
    auto intact = callLater(app, {}, {"--running"});
    intact->write("\n");
    const Answer read = finish(*intact);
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
