/*
 * Tests XPCHelperTransport, which sends each helper call as one JSON line over a local socket
 * named after the mach service. It turns the answer into a HelperReply or into a
 * HelperUnreachableError with a reason. FakeDaemon listens at that socket inside the test process,
 * writes the ready line on each connection (or disconnects at once in refuse mode), and records
 * every request line before acting on its mode. Because the test process is the listener, it is
 * signed as the application once per suite, and the transport is built to require the client
 * requirement. The daemon tests instead start the build's helper binary and use the standard
 * transport.
 */
#include "app/sleep/XPCHelperTransport.h"
#include "helperkit/HelperChannel.h"
#include "helperkit/HelperConstants.h"
#include "helperkit/HelperWire.h"
#include "platform/xpc/XpcService.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;

using namespace std::chrono_literals;
using runtime::WallTime;

// Collapses a result to its failure reason, or to "answered" for any reply, so expectations
// compare one string.
QString reasonOf(const std::expected<HelperReply, HelperUnreachableError>& result) {
    return result ? QStringLiteral("answered") : result.error().reason;
}

// A stand-in for the daemon's socket inside this test process: says it is ready (or turns the
// caller away at once), records each request line and answers as told.
class FakeDaemon : public QObject {
public:
    // answer writes the reply and closes; silent never replies; close drops the connection after
    // reading; answerLate replies after 1.8 s; refuse disconnects before sending the ready line.
    enum class Mode { answer, silent, close, answerLate, refuse };

    explicit FakeDaemon(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Removes a leftover socket file at the path, since listen can fail on one left by an
        // earlier run.
        QLocalServer::removeServer(path);
        EXPECT_TRUE(m_server.listen(path)) << m_server.errorString().toStdString();
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            // Drains every pending connection in one signal, since several may queue up before it
            // is handled.
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QLocalSocket::disconnected, this, [this] { ++disconnections; });
                // In refuse mode the caller never gets the ready line, so the transport has to
                // report failure without sending a request.
                if (mode == Mode::refuse) {
                    socket->disconnectFromServer();
                } else {
                    socket->write(platform::XpcService::readyLine());
                }
            }
        });
    }

    Mode mode = Mode::answer;
    QByteArray answer = "{\"message\":\"\",\"status\":0}\n";
    std::vector<QJsonObject> requests;
    int connections = 0;
    int disconnections = 0;
    bool sentLate = false;

private:
    void serve(QLocalSocket* socket) {
        // Waits for a full newline-terminated request; partial data stays buffered until the next
        // readyRead.
        if (!socket->canReadLine()) {
            return;
        }
        requests.push_back(QJsonDocument::fromJson(socket->readLine()).object());
        switch (mode) {
        // Refuse shares the answer branch; the refuse test checks that no request arrives, so this
        // branch is only reached if one does.
        case Mode::refuse:
        case Mode::answer:
            socket->write(answer);
            socket->disconnectFromServer();
            break;
        case Mode::close:
            socket->disconnectFromServer();
            break;
        case Mode::silent:
            break;
        case Mode::answerLate:
            // 1.8 s outlasts the 1.5 s time-out used with this mode; the timer uses the socket as
            // context, so it does not fire once the socket is destroyed.
            QTimer::singleShot(1800ms, socket, [this, socket] {
                socket->write(answer);
                socket->flush();
                sentLate = true;
            });
            break;
        }
    }

    QLocalServer m_server;
};

// This test process listens in place of the daemon, so it is signed as the application and the
// transport is told to require the application's signature of its listener.
class XPCHelperTransportTest : public ::testing::Test {
protected:
    // Signs once for the whole suite; an empty string means success, which every SetUp asserts.
    static void SetUpTestSuite() { signedAsApp = testkit::signThisProcessAsApp(); }
    void SetUp() override {
        ASSERT_EQ(signedAsApp, "");
        ASSERT_EQ(machine.error(), "");
    }

    QString socketPath() const { return HelperWire::socketPath(HelperConstants::machService()); }
    // Defaults to a 25 s time-out; tests that need the time-out to fire pass a shorter one.
    XPCHelperTransport transport(runtime::Seconds timeout = runtime::Seconds(25)) const {
        return XPCHelperTransport(HelperConstants::machService(),
                                  HelperConstants::clientRequirement(), timeout);
    }

    static inline QString signedAsApp;
    testkit::SimulatedMachine machine;
};

} // namespace

TEST_F(XPCHelperTransportTest, SendsEachCallOnItsOwnConnectionAndHandsBackTheAnswerAsItCame) {
    FakeDaemon daemon(socketPath());
    const XPCHelperTransport helper = transport();

    daemon.answer = "{\"message\":\"deadline refused: alreadyPassed\",\"status\":-2}\n";
    // An absent deadline goes on the wire as 0, as requests[0] checks below.
    const auto refused = finish(helper.setSleepDisabled(false, std::nullopt));
    ASSERT_TRUE(refused.has_value()) << "a non-zero status is an answer, not a failure";
    EXPECT_EQ(*refused, (HelperReply{-2, "deadline refused: alreadyPassed"}));

    daemon.answer = "{\"message\":\"\",\"status\":0}\n";
    const auto renewed = finish(helper.renewLease(runtime::wallTime(1800000000.123456)));
    EXPECT_EQ(renewed, HelperReply::ok());
    ASSERT_TRUE(finish(helper.setLowPowerMode(true, runtime::wallTime(1800000000.5))).has_value());
    ASSERT_TRUE(finish(helper.revertHeld()).has_value());
    // A ping answer carries a version instead of a status, and ping yields that number.
    daemon.answer = "{\"version\":1}\n";
    EXPECT_EQ(finish(helper.ping()), 1);

    // Five calls and five connections: each call opens its own connection, and the fake closes it
    // after answering.
    ASSERT_EQ(daemon.requests.size(), 5u);
    EXPECT_EQ(daemon.connections, 5);
    EXPECT_EQ(daemon.requests[0], (QJsonObject{{"selector", "setSleepDisabled:deadline:reply:"},
                                               {"enable", false},
                                               {"deadline", 0}}));
    // The deadline keeps its fractional seconds as a JSON double.
    EXPECT_EQ(daemon.requests[1].value("deadline").toDouble(), 1800000000.123456);
    EXPECT_EQ(daemon.requests[2], (QJsonObject{{"selector", "setLowPowerMode:deadline:reply:"},
                                               {"enable", true},
                                               {"deadline", 1800000000.5}}));
    EXPECT_EQ(daemon.requests[3], (QJsonObject{{"selector", "revertHeldWithReply:"}}));
    EXPECT_EQ(daemon.requests[4], (QJsonObject{{"selector", "pingWithReply:"}}));
}

TEST_F(XPCHelperTransportTest, NamesTheFirstOutcomeThatKeptTheAnswerAway) {
    const XPCHelperTransport helper = transport();
    // With no listener at all, the reason is an invalidated connection.
    const auto absent = finish(helper.revertHeld());
    EXPECT_EQ(reasonOf(absent), "the connection was invalidated");
    EXPECT_EQ(absent.error().description(),
              "the privileged helper is not reachable: the connection was invalidated");

    FakeDaemon daemon(socketPath());
    daemon.mode = FakeDaemon::Mode::close;
    // A connection that closes after the request was read is reported as interrupted, not
    // invalidated.
    EXPECT_EQ(reasonOf(finish(helper.revertHeld())), "the connection was interrupted");
    ASSERT_EQ(daemon.requests.size(), 1u);

    // Turned away before it was ready (the caller failed the daemon's policy or code check).
    daemon.mode = FakeDaemon::Mode::refuse;
    EXPECT_EQ(reasonOf(finish(helper.revertHeld())), "the connection was invalidated");
    EXPECT_EQ(daemon.requests.size(), 1u) << "nothing is sent before the daemon is ready";

    daemon.mode = FakeDaemon::Mode::answer;
    // A status of the wrong JSON type counts as a malformed answer, and that error's description
    // becomes the reason.
    daemon.answer = "{\"status\":\"zero\"}\n";
    EXPECT_EQ(reasonOf(finish(helper.revertHeld())),
              HelperChannelError(HelperChannelError::MalformedAnswer{}).description());
    daemon.answer = "{\"status\":0,\"message\":\"\"}\n";
    EXPECT_EQ(finish(helper.ping()).error().reason, "the answer could not be read")
        << "a status answer to a ping is no version";

    // A listener that is not the helper's code hears nothing.
    const XPCHelperTransport strict(HelperConstants::machService(),
                                    HelperConstants::helperRequirement(), runtime::Seconds(25));
    // Counts the requests first, so the check below shows the strict transport sent nothing to a
    // listener that fails the helper requirement.
    const std::size_t before = daemon.requests.size();
    EXPECT_EQ(reasonOf(finish(strict.revertHeld())), "the connection was invalidated");
    EXPECT_EQ(daemon.requests.size(), before);
}

TEST_F(XPCHelperTransportTest, GivesUpAfterItsTimeOutAndDropsALateAnswer) {
    FakeDaemon daemon(socketPath());
    daemon.mode = FakeDaemon::Mode::answerLate;
    // A 1.5 s time-out against a reply sent after 1.8 s; the reason text gives the limit as 1 s.
    const auto late = finish(transport(runtime::Seconds(1.5)).revertHeld());
    EXPECT_EQ(reasonOf(late), "no answer within 1 s");
    // The connection was closed at the time-out; the answer that comes after goes nowhere.
    EXPECT_TRUE(testkit::pumpUntil([&] { return daemon.disconnections == 1; }));
    // The late timer is only armed if the request got through, so sentLate is awaited only then.
    if (!daemon.requests.empty()) {
        EXPECT_TRUE(testkit::pumpUntil([&] { return daemon.sentLate; }));
    }
}

// Against the daemon process of the build.
class XPCHelperTransportDaemonTest : public XPCHelperTransportTest {
protected:
    // Resumes the daemon in case a test stopped it with SIGSTOP, then kills it and waits up to 5 s
    // for it to end.
    void TearDown() override {
        if (helper.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(helper.processId()), SIGCONT);
            helper.kill();
            helper.waitForFinished(5000);
        }
    }

    // Starts the helper binary from the build bundle with its output forwarded. Then it polls
    // until the socket accepts a connection, so the first call does not race the daemon's
    // start-up.
    void startDaemon() {
        helper.setProgram(QString::fromUtf8(build::kBuildBundle) +
                          QStringLiteral("/Contents/MacOS/WyndlarkHelper"));
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start();
        ASSERT_TRUE(helper.waitForStarted(5000));
        ASSERT_TRUE(testkit::pumpUntil([&] {
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            return probe.waitForConnected(100);
        }));
    }

    const XPCHelperTransport daemonTransport = XPCHelperTransport::standard();
    QProcess helper;
};

TEST_F(XPCHelperTransportDaemonTest, ReachesTheDaemonAndReportsOneThatStopsAnswering) {
    startDaemon();
    // A running daemon answers a ping with the interface version.
    EXPECT_EQ(finish(daemonTransport.ping()), HelperConstants::interfaceVersion);

    ::kill(static_cast<pid_t>(helper.processId()), SIGSTOP);
    // With the daemon stopped by SIGSTOP, its socket stays open but nothing answers, so only this
    // transport's 1 s time-out can end the ping.
    const XPCHelperTransport impatient(HelperConstants::machService(),
                                       HelperConstants::helperRequirement(), runtime::Seconds(1));
    EXPECT_EQ(finish(impatient.ping()).error().reason, "no answer within 1 s");
}

TEST_F(XPCHelperTransportDaemonTest, ReportsTheDaemonKilledInTheMiddleOfACallAsAnInterruption) {
    // Makes the simulated pmset take 4 s for exactly these arguments, so the daemon is still
    // inside the call when it is killed.
    machine.setFault("pmset", R"({"args":["-a","disablesleep","1"],"delay":4})");
    startDaemon();
    std::optional<std::expected<HelperReply, HelperUnreachableError>> result;
    // Starts the call without waiting on it; result is filled once the call completes, which the
    // pump below watches for.
    auto running = testkit::storeResult(
        daemonTransport.setSleepDisabled(true, WallTime(std::chrono::system_clock::now()) +
                                                   runtime::Seconds(600)),
        result);
    // Waits until the daemon has launched pmset, which shows the call is in progress before the
    // kill.
    ASSERT_TRUE(testkit::pumpUntil([&] { return !machine.commands("/usr/bin/pmset").empty(); }));
    helper.kill();
    ASSERT_TRUE(testkit::pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(reasonOf(*result), "the connection was interrupted");

    // The daemon's pmset lives on for its delay; let it end before the machine goes.
    const auto pmset = machine.commands("/usr/bin/pmset").front().pid;
    // The pmset child has ended once its /proc stat file cannot be opened or its state field reads
    // Z; allows up to 10 s, beyond the 4 s delay.
    EXPECT_TRUE(testkit::pumpUntil(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pmset));
            return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        },
        10s));
}

} // namespace wyndlark
