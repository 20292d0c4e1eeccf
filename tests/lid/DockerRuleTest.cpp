/*
 * Tests DockerRule's decision whether Docker Desktop is idle enough to freeze. A
 * SimulatedMachine's sim commands start or quit the desktop, run or stop containers and shape the
 * socket. The machine records each run of the docker client, and setFault replaces that client's
 * output or makes it hang. FakeFreezing returns the Docker group only while `desktop` is set, and
 * records each bundle-id list it is asked about. HOME points at a temporary directory during each
 * test, so the socket and the client's per-user candidate resolve under it. The first check
 * (idleDockerGroup) and the second check (isStillIdle) each log one line.
 */
#include "app/lid/DockerRule.h"
#include "app/lid/Freezer.h"
#include "app/process/SignalProcessControl.h"
#include "platform/machine/WorkspaceApps.h"
#include "support/CapturedLog.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

const QString kSelf = QStringLiteral("app.wyndlark.Wyndlark");

// A freezer that plans only what a test gives it, and notes what it was asked.
class FakeFreezing final : public Freezing {
public:
    // The group returned for any query; reset() makes Docker look not running.
    std::optional<FreezeGroup> desktop;
    // One entry per groupsWithoutDenylist call, holding the bundle ids asked for.
    std::vector<QStringList> asked;

    const QString& selfBundleId() const override { return kSelf; }
    ProcessSignaling& control() override { return m_control; }
    std::vector<FreezeGroup> lidCloseGroups(const Config&) override { return {}; }
    std::vector<FreezeGroup> groupsWithoutDenylist(const QStringList& bundleIds,
                                                   const Config&) override {
        asked.push_back(bundleIds);
        return desktop ? std::vector<FreezeGroup>{*desktop} : std::vector<FreezeGroup>{};
    }

private:
    SignalProcessControl m_control;
};

Config withRule(bool on = true) {
    Config config;
    config.dockerRule = on;
    return config;
}

class DockerRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(machine.error(), "");
        ASSERT_TRUE(home.isValid());
        // qputenv changes the whole process's environment, so the old HOME is saved here and
        // restored in TearDown; otherwise later tests would see a deleted directory.
        m_previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        freezer.desktop = FreezeGroup{"com.docker.docker", "Docker", {4242}, {}, {}};
    }
    void TearDown() override { qputenv("HOME", m_previousHome); }

    std::optional<FreezeGroup> firstCheck(const Config& config = withRule()) {
        return testkit::finish(rule.idleDockerGroup(config));
    }
    // The first check's log line, on its own.
    QString firstCheckLine() {
        log.clear();
        firstCheck();
        const auto lines = log.lines();
        // When not exactly one line was logged, the count is returned instead, for example "0
        // lines", so a failed comparison shows what happened.
        return lines.size() == 1 ? lines.front() : QStringLiteral("%1 lines").arg(lines.size());
    }
    int dockerRuns() const {
        // Counts the client runs the machine recorded at that path.
        return static_cast<int>(machine.commands("/usr/local/bin/docker").size());
    }

    testkit::CapturedLog log;
    testkit::SimulatedMachine machine;
    QTemporaryDir home;
    // Derived from the temporary directory when the fixture is built, and the probe is given this
    // path explicitly.
    QString socket = home.path() + "/.docker/run/docker.sock";
    FakeFreezing freezer;
    DockerRule rule{freezer, DockerRule::makeProbe(std::nullopt, socket)};

private:
    QByteArray m_previousHome;
};

TEST_F(DockerRuleTest, WithTheRuleOffOrDockerNotRunningNothingIsAskedOrSaid) {
    // With the rule off, the freezer is not asked at all, so no process snapshot is taken.
    EXPECT_EQ(firstCheck(withRule(false)), std::nullopt);
    EXPECT_TRUE(freezer.asked.empty()) << "no process snapshot";
    freezer.desktop.reset();
    EXPECT_EQ(firstCheck(), std::nullopt);
    // With Docker not running, the freezer is asked once for Docker's bundle id, the client never
    // runs, and nothing is logged.
    EXPECT_EQ(freezer.asked, std::vector<QStringList>{{"com.docker.docker"}});
    EXPECT_EQ(dockerRuns(), 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DockerRuleTest, DockerIsIdleOnlyWhenTheClientPrintsNothingButWhiteSpace) {
    ASSERT_EQ(machine.sim({"docker", "desktop", "start"}), 0);
    EXPECT_EQ(firstCheck(), freezer.desktop);
    EXPECT_EQ(log.lines(),
              std::vector<QString>{"info: docker rule: first check found no running container"});
    // The client is pointed at the probe's socket explicitly and asked only for container ids.
    EXPECT_EQ(machine.commands("/usr/local/bin/docker").front().arguments,
              (QStringList{"--host", "unix://" + socket, "ps", "-q"}));

    const QString busy =
        "info: docker rule: first check found containers running, Docker left alone";
    ASSERT_EQ(machine.sim({"docker", "run", "0123456789ab"}), 0);
    EXPECT_EQ(firstCheckLine(), busy);
    ASSERT_EQ(machine.sim({"docker", "stop", "0123456789ab"}), 0);

    // What the client prints, injected: only white space is idle, and any other output, noise
    // and warnings included, counts as a container.
    const std::vector<std::pair<QByteArray, bool>> outputs = {
        {R"(" \n\t\r\n  ")", true},
        {R"("WARNING: No swap limit support\n")", false},
        {"\"" + QByteArray(200000, 'x') + "\"", false},
        {R"("\u0000")", false},
    };
    // Each printed value is a JSON string literal spliced into the fault. Only the whitespace-only
    // output gives a group; a warning line, 200000 x's and a lone NUL all count as running
    // containers.
    for (const auto& [printed, idle] : outputs) {
        machine.setFault("docker", R"({"status": 0, "stdout": )" + printed + "}");
        log.clear();
        EXPECT_EQ(firstCheck().has_value(), idle) << printed.left(40).toStdString();
    }
    machine.setFault("docker", "[]");

    log.clear();
    // The second check repeats the probe and logs "second check" instead of "first check".
    EXPECT_TRUE(testkit::finish(rule.isStillIdle()));
    ASSERT_EQ(machine.sim({"docker", "run", "abcdefabcdef"}), 0);
    EXPECT_FALSE(testkit::finish(rule.isStillIdle()));
    EXPECT_EQ(log.lines(),
              (std::vector<QString>{
                  "info: docker rule: second check found no running container",
                  "info: docker rule: second check found containers running, Docker left alone"}));
}

TEST_F(DockerRuleTest, AFailedCheckLeavesDockerAloneAndSaysWhy) {
    const QString prefix = "error: docker rule: first check failed, Docker left alone: ";
    // No socket at all.
    EXPECT_EQ(firstCheckLine(),
              prefix + "docker endpoint " + socket + ": not found (No such file or directory)");
    ASSERT_EQ(machine.sim({"docker", "desktop", "start"}), 0);
    ASSERT_EQ(machine.sim({"docker", "desktop", "quit"}), 0);
    ASSERT_EQ(machine.sim({"docker", "socket", "regular"}), 0);
    // The socket path is a regular file, so the check stops before the client is run.
    EXPECT_EQ(firstCheckLine(), prefix + "docker endpoint " + socket + ": not a Unix socket");
    EXPECT_EQ(dockerRuns(), 0) << "nothing runs against what is not a socket";

    // A link is not followed, even to the engine's real socket.
    ASSERT_EQ(machine.sim({"docker", "socket", "remove"}), 0);
    ASSERT_EQ(machine.sim({"docker", "desktop", "start"}), 0);
    ASSERT_EQ(machine.sim({"docker", "socket", "symlink"}), 0);
    EXPECT_EQ(firstCheckLine(), prefix + "docker endpoint " + socket + ": not a Unix socket");
    EXPECT_EQ(dockerRuns(), 0);

    // An engine that died without removing its socket: the client's own refusal, status 1.
    ASSERT_EQ(machine.sim({"docker", "socket", "remove"}), 0);
    ASSERT_EQ(machine.sim({"docker", "desktop", "quit"}), 0);
    ASSERT_EQ(machine.sim({"docker", "desktop", "start"}), 0);
    // Kills the engine while its socket file stays behind.
    platform::WorkspaceApps::killAll(machine.root());
    EXPECT_EQ(firstCheckLine(), prefix + "`docker --host unix://" + socket +
                                    " ps -q` failed with status 1: Cannot connect to the Docker "
                                    "daemon at unix://" +
                                    socket + ". Is the docker daemon running?");

    // No client anywhere: every place it was looked for is named.
    ASSERT_TRUE(QFile::remove(machine.path("/usr/local/bin/docker")));
    // The candidates are tried in this order, and when none is found the error lists them all,
    // joined by ", ".
    const QStringList candidates = DockerRule::dockerCandidates();
    EXPECT_EQ(candidates, (QStringList{machine.path("/usr/local/bin/docker"),
                                       machine.path("/opt/homebrew/bin/docker"),
                                       home.path() + "/.docker/bin/docker",
                                       machine.path("/Applications/Docker.app/Contents/Resources/"
                                                    "bin/docker")}));
    EXPECT_EQ(firstCheckLine(),
              prefix + "could not launch docker: not found in " + candidates.join(", "));
    log.clear();
    // The second check fails the same way and reports Docker as not idle.
    EXPECT_FALSE(testkit::finish(rule.isStillIdle()));
    EXPECT_EQ(log.lines(), std::vector<QString>{"error: docker rule: second check failed, Docker "
                                                "left alone: could not launch docker: not found "
                                                "in " +
                                                candidates.join(", ")});
}

TEST_F(DockerRuleTest, AHungClientIsGivenUpAfterItsTimeOut) {
    ASSERT_EQ(machine.sim({"docker", "desktop", "start"}), 0);
    // The client never finishes and ignores SIGTERM.
    machine.setFault("docker", R"({"hang": true, "ignoreSigterm": true})");
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(firstCheckLine(), "error: docker rule: first check failed, Docker left alone: " +
                                    machine.path("/usr/local/bin/docker") +
                                    " did not finish within 5 s");
    // Five seconds, then the second after SIGTERM that it ignores.
    EXPECT_GE(waited.elapsed(), 5900);
    EXPECT_LT(waited.elapsed(), 9000);
}

TEST_F(DockerRuleTest, ThePausedGroupIsDockerDesktopsWholeProcessTree) {
    QString pid;
    ASSERT_EQ(machine.sim({"docker", "desktop", "start"}, &pid), 0);
    SignalProcessControl control;
    Freezer live(control, kSelf);
    // The real Freezer and live probe are used here, so the group comes from the simulated
    // machine's actual processes.
    DockerRule liveRule(live, DockerRule::liveProbe());
    const auto group = testkit::finish(liveRule.idleDockerGroup(withRule()));
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->bundleId, "com.docker.docker");
    ASSERT_EQ(group->pids.size(), 2u) << "the engine and its helper";
    // The first pid is the one the sim command printed when starting the desktop.
    EXPECT_EQ(group->pids.front(), pid.trimmed().toInt());
    EXPECT_EQ(group->identities.size(), 2u);
}

} // namespace
} // namespace wyndlark
