/*
 * Tests the simulated devices: the power root domain's lid property and its interest
 * notifications, applications launched through sim, audio listeners and fault injection, and a
 * container client that talks to its engine over a socket under a temporary HOME. The tests change
 * state either through the sim command or through the machine helpers that write state under its
 * root. They read it back through the platform APIs and the text of "sim show". Before checking
 * that nothing more arrived, a test calls settle to give the event loop 100 ms.
 */
#include "platform/AudioHardware.h"
#include "platform/InterestNotificationPort.h"
#include "platform/KernelProcess.h"
#include "platform/PowerRootDomain.h"
#include "platform/SimState.h"
#include "platform/Workspace.h"
#include "platform/machine/AudioDevices.h"
#include "platform/machine/LidSwitch.h"
#include "support/EventLoop.h"
#include "support/ProgramRun.h"
#include "support/SimulatedMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

// Lets the event loop deliver what is already on its way.
void settle() {
    // The condition is never true, so this simply runs the event loop for the full 100 ms.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
}

class DeviceStandInsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(machine.error(), ""); }

    int sim(const QStringList& arguments, QString* output = nullptr) const {
        return machine.sim(arguments, output);
    }
    // The status of show is ignored, so a failure gives empty text and the contains checks fail.
    QString show() const {
        QString shown;
        sim({"show"}, &shown);
        return shown;
    }

    testkit::SimulatedMachine machine;
};

TEST_F(DeviceStandInsTest, EveryLidWriteIsOneInterestMessageWhateverTheStateHolds) {
    const auto domain = PowerRootDomain::lookup();
    ASSERT_TRUE(domain);
    const QString key = PowerRootDomain::kClamshellKey;
    EXPECT_EQ(domain->property(key), QJsonValue(false)) << "a fresh machine's lid is open";

    const auto port = InterestNotificationPort::create();
    ASSERT_TRUE(port);
    int messages = 0;
    // Registration returns 0 on success, and the callback counts delivered messages.
    ASSERT_EQ(port->addInterestNotification(*domain, [&] { ++messages; }), 0);
    // Five writes: a repeated close, a bare message and an unreadable state each count as one.
    for (const char* move : {"close", "close", "message", "open", "unreadable"}) {
        ASSERT_EQ(sim({"lid", move}), 0) << move;
    }
    // The test waits for at least five messages, then settles, so a sixth would show up as a count
    // above five.
    ASSERT_TRUE(testkit::pumpUntil([&] { return messages >= 5; }));
    settle();
    EXPECT_EQ(messages, 5) << "one message per write, a repeated state and a bare message too";
    // An unreadable lid leaves the property undefined rather than false.
    EXPECT_TRUE(domain->property(key).isUndefined());
    EXPECT_TRUE(show().contains("\nlid unreadable\n"));

    // setClamshellState stores any JSON value as given: 1 shows as "lid closed" and "yes" reads
    // back as a string. Each of these writes sends a message too, which brings the count to seven.
    ASSERT_TRUE(LidSwitch::setClamshellState(machine.root(), QJsonValue(1)));
    EXPECT_EQ(domain->property(key), QJsonValue(1));
    EXPECT_TRUE(show().contains("\nlid closed\n"));
    ASSERT_TRUE(LidSwitch::setClamshellState(machine.root(), QJsonValue("yes")));
    EXPECT_EQ(domain->property(key), QJsonValue("yes"));
    ASSERT_TRUE(testkit::pumpUntil([&] { return messages >= 7; }));

    port->removeInterestNotification();
    ASSERT_EQ(sim({"lid", "open"}), 0);
    settle();
    EXPECT_EQ(messages, 7) << "nothing after the registration was removed";
    // An unknown lid move is rejected.
    EXPECT_NE(sim({"lid", "sideways"}), 0);
}

TEST_F(DeviceStandInsTest, TheRootDomainFailsWhereTheMachineSaysSo) {
    // Each setFaults call replaces the earlier faults. That is why lookup and create succeed again
    // once only interestError is set.
    ASSERT_TRUE(LidSwitch::setFaults(machine.root(), {.rootDomainMissing = true}));
    EXPECT_FALSE(PowerRootDomain::lookup());
    ASSERT_TRUE(LidSwitch::setFaults(machine.root(), {.portCreateFails = true}));
    EXPECT_FALSE(InterestNotificationPort::create());
    ASSERT_TRUE(LidSwitch::setFaults(machine.root(), {.interestError = -536870201}));
    const auto domain = PowerRootDomain::lookup();
    const auto port = InterestNotificationPort::create();
    ASSERT_TRUE(domain && port);
    // Adding the notification returns the injected code unchanged.
    EXPECT_EQ(port->addInterestNotification(*domain, [] {}), -536870201);
}

TEST_F(DeviceStandInsTest, ApplicationsAreDetachedProcessesProvenByTheirStart) {
    QTemporaryDir dir;
    const QString marker = dir.path() + "/terminated";
    // On SIGTERM the Editor's shell writes TERM to the marker file, which shows the application
    // ended on its own.
    ASSERT_EQ(
        sim({"app", "install", "com.example.Editor", "--name", "Editor", "--", "/bin/sh", "-c",
             "trap 'echo TERM > " + marker + "; exit 0' TERM; while :; do sleep 0.05; done"}),
        0);
    ASSERT_EQ(sim({"app", "install", "com.example.Menu", "--name", "Menu", "--policy", "accessory",
                   "--", "/bin/sleep", "1000"}),
              0);
    // An install with no command and a launch of an unknown bundle both fail.
    EXPECT_NE(sim({"app", "install", "com.example.Nothing", "--name", "Nothing"}), 0);
    EXPECT_NE(sim({"app", "launch", "com.example.Unknown"}), 0);
    QString editorPid;
    QString menuPid;
    // The launch prints the pid of the application.
    ASSERT_EQ(sim({"app", "launch", "com.example.Editor"}, &editorPid), 0);
    ASSERT_EQ(sim({"app", "launch", "com.example.Menu"}, &menuPid), 0);
    QString again;
    ASSERT_EQ(sim({"app", "launch", "com.example.Menu"}, &again), 0);
    EXPECT_EQ(again, menuPid) << "a running application is not started twice";

    auto apps = Workspace::runningApplications();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].pid, editorPid.trimmed().toInt());
    EXPECT_EQ(apps[0].bundleIdentifier, "com.example.Editor");
    EXPECT_EQ(apps[0].localizedName, "Editor");
    EXPECT_EQ(apps[0].activationPolicy, RunningApplication::kRegular);
    EXPECT_EQ(apps[1].activationPolicy, RunningApplication::kAccessory);
    // The parent is not this test process, so the application was detached from whatever launched
    // it.
    EXPECT_NE(KernelProcess::read(apps[0].pid)->ppid, ::getpid()) << "detached from its launcher";

    // A pid that now names another process (this one) is not the application any more.
    const SimState workspace(Workspace::kConcern);
    // This adds a record whose pid is this process but whose start ticks are off by one. The list
    // stays at two because the record is filtered out.
    ASSERT_TRUE(workspace.update(Workspace::kRunningDocument, [](QJsonObject& document) {
        RunningApplication reused;
        reused.pid = ::getpid();
        reused.bundleIdentifier = "com.example.Reused";
        reused.startTicks = KernelProcess::read(::getpid())->startTicks + 1;
        reused.bootId = KernelProcess::bootId();
        QJsonArray list = document.value("applications").toArray();
        list.append(reused.toJson());
        document.insert("applications", list);
        return true;
    }));
    EXPECT_EQ(Workspace::runningApplications().size(), 2u);

    // Polite termination: the application sees SIGTERM and ends on its own terms.
    ASSERT_EQ(sim({"app", "quit", "com.example.Editor"}), 0);
    // The shell creates the file before it writes the line: wait for the line itself.
    const auto noted = [&marker] {
        QFile note(marker);
        return note.open(QIODevice::ReadOnly) && note.readAll() == "TERM\n";
    };
    ASSERT_TRUE(testkit::pumpUntil(noted));
    // Once the Editor has ended, only the Menu is listed.
    apps = Workspace::runningApplications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleIdentifier, "com.example.Menu");

    // A dead one is skipped.
    ::kill(apps[0].pid, SIGKILL);
    ASSERT_TRUE(testkit::pumpUntil([] { return Workspace::runningApplications().empty(); }));
    // show applies the same liveness check as runningApplications.
    EXPECT_TRUE(show().contains("\napps none\n"));
}

TEST_F(DeviceStandInsTest, TheAudioListenerFiresOnlyWhenTheSetOfDevicesChanges) {
    // The counter is held through a shared pointer, so the callback keeps its own reference to it.
    auto changes = std::make_shared<int>(0);
    const AudioPropertyAddress devices{AudioHardware::kDevices, AudioHardware::kScopeGlobal, 0};
    ASSERT_EQ(AudioHardware::addDevicesListener(AudioHardware::kSystemObject, devices,
                                                [changes] { ++*changes; }),
              0);
    const AudioPropertyAddress volume{AudioHardware::kVirtualMainVolume,
                                      AudioHardware::kScopeOutput, 0};
    // Setting the volume on object 1 changes no device, and the count only moves once Headphones
    // is added.
    ASSERT_EQ(AudioHardware::setFloat(1, volume, 0.2f), 0);
    ASSERT_EQ(sim({"audio", "add", "Headphones", "--volume", "0.3", "--muted"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return *changes == 1; }));
    ASSERT_EQ(sim({"audio", "default", "Headphones"}), 0);
    settle();
    EXPECT_EQ(*changes, 1) << "a volume or a new default output changes no device";
    ASSERT_EQ(sim({"audio", "remove", "Headphones"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return *changes == 2; }));
    // Removing a device twice fails, and a volume of 2 is rejected as out of range.
    EXPECT_NE(sim({"audio", "remove", "Headphones"}), 0);
    EXPECT_NE(sim({"audio", "add", "Speakers", "--volume", "2"}), 0);

    const QString shown = show();
    // With Headphones gone, object 1 shows as BuiltInSpeakerDevice, is the default again and keeps
    // the 0.2 volume set earlier.
    EXPECT_TRUE(shown.contains("\naudio default BuiltInSpeakerDevice\n"
                               "audio BuiltInSpeakerDevice volume 0.2 unmuted\n"))
        << shown.toStdString();
    // The removed default output handed over to the device that was left.
    EXPECT_FALSE(shown.contains("Headphones"));
}

TEST_F(DeviceStandInsTest, AudioFailuresAreInjectedPerPropertyOperation) {
    // The fault applies only to getting the volume, so reading the mute still works. Setting the
    // fault to 0 clears it, and the default level 0.5 then reads back.
    ASSERT_TRUE(AudioDevices::setFault(machine.root(), "get vmvc", AudioHardware::kBadObjectError));
    float level = 0;
    std::uint32_t muted = 1;
    const AudioPropertyAddress volume{AudioHardware::kVirtualMainVolume,
                                      AudioHardware::kScopeOutput, 0};
    const AudioPropertyAddress mute{AudioHardware::kMute, AudioHardware::kScopeOutput, 0};
    EXPECT_EQ(AudioHardware::getFloat(1, volume, level), AudioHardware::kBadObjectError);
    EXPECT_EQ(AudioHardware::getUInt32(1, mute, muted), 0);
    EXPECT_EQ(muted, 0u);
    ASSERT_TRUE(AudioDevices::setFault(machine.root(), "get vmvc", 0));
    EXPECT_EQ(AudioHardware::getFloat(1, volume, level), 0);
    EXPECT_FLOAT_EQ(level, 0.5f);
}

class DockerStandInTest : public DeviceStandInsTest {
protected:
    // HOME points at a temporary directory so the engine's socket lives under it. TearDown puts
    // the old value back so later tests are unaffected.
    void SetUp() override {
        DeviceStandInsTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        m_previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_socket = m_home.path() + "/.docker/run/docker.sock";
    }
    void TearDown() override { qputenv("HOME", m_previousHome); }

    testkit::ProgramRun docker(const QStringList& arguments) const {
        return testkit::runProgram(machine.path("/usr/local/bin/docker"), arguments);
    }
    // This is the one command line the client answers: a unix host pointing at the socket, then
    // "ps -q".
    testkit::ProgramRun ps() const { return docker({"--host", "unix://" + m_socket, "ps", "-q"}); }

    QTemporaryDir m_home;
    QByteArray m_previousHome;
    QString m_socket;
};

TEST_F(DockerStandInTest, AnswersItsOneCommandLineThroughTheEnginesSocket) {
    // Before the engine starts, the client cannot connect and prints the daemon message with
    // status 1.
    testkit::ProgramRun refused = ps();
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Cannot connect to the Docker daemon at unix://" + m_socket +
                               ". Is the docker daemon running?\n");
    EXPECT_EQ(refused.out, "");

    QString pid;
    ASSERT_EQ(sim({"docker", "desktop", "start"}, &pid), 0) << pid.toStdString();
    const auto apps = Workspace::runningApplications();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].bundleIdentifier, "com.docker.docker");
    EXPECT_EQ(apps[0].pid, pid.trimmed().toInt());
    bool hasChild = false;
    // The test scans /proc for any process whose parent is the application, which proves it
    // started children.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        const auto row = KernelProcess::read(entry.toInt());
        hasChild = hasChild || (row && row->ppid == apps[0].pid);
    }
    EXPECT_TRUE(hasChild) << "Docker Desktop is a process tree";

    // With no containers, the listing is empty and the status is still 0.
    EXPECT_EQ(ps().out, "");
    EXPECT_EQ(ps().status, 0);
    ASSERT_EQ(sim({"docker", "run", "0123456789ab"}), 0);
    ASSERT_EQ(sim({"docker", "run", "abcdefabcdef"}), 0);
    // A container id must be twelve lowercase hex digits, so an uppercase id and a flag are
    // refused.
    EXPECT_NE(sim({"docker", "run", "0123456789AB"}), 0);
    EXPECT_NE(sim({"docker", "run", "--rm"}), 0);
    const testkit::ProgramRun listed = ps();
    EXPECT_EQ(listed.status, 0);
    // Containers are listed one per line in the order they were run.
    EXPECT_EQ(listed.out, "0123456789ab\nabcdefabcdef\n");
    ASSERT_EQ(sim({"docker", "stop", "0123456789ab"}), 0);
    EXPECT_EQ(ps().out, "abcdefabcdef\n");

    // Every other command line exits with 125: a missing host, a TCP host, no -q, and an extra -a.
    for (const QStringList& wrong :
         {QStringList{"ps", "-q"}, QStringList{"--host", "tcp://127.0.0.1:2375", "ps", "-q"},
          QStringList{"--host", "unix://" + m_socket, "ps"},
          QStringList{"--host", "unix://" + m_socket, "ps", "-q", "-a"}}) {
        EXPECT_EQ(docker(wrong).status, 125) << wrong.join(' ').toStdString();
    }
    // The count is nine: five ps runs plus the four wrong command lines.
    EXPECT_EQ(machine.commands("/usr/local/bin/docker").size(), 9u) << "every run is logged";

    EXPECT_TRUE(show().contains("\ndocker desktop running\ndocker containers abcdefabcdef\n"
                                "docker socket " +
                                m_socket + " socket\n"));
    // Quitting the engine removes its socket, so the client is refused again.
    ASSERT_EQ(sim({"docker", "desktop", "quit"}), 0);
    EXPECT_EQ(ps().status, 1) << "the engine took its socket with it";
    EXPECT_TRUE(show().contains("\ndocker desktop not running\n"));
}

TEST_F(DockerStandInTest, TheSocketCanBeReplacedByAFileOrALink) {
    ASSERT_EQ(sim({"docker", "desktop", "start"}), 0);
    // A symbolic link to the socket is followed, and show reports the link.
    ASSERT_EQ(sim({"docker", "socket", "symlink"}), 0);
    EXPECT_TRUE(QFileInfo(m_socket).isSymLink());
    EXPECT_EQ(ps().status, 0) << "the client follows the link, as a redirected client would";
    EXPECT_TRUE(show().contains("docker socket " + m_socket + " symbolic link\n"));
    // A regular file in the socket's place refuses connections, and after removal show reports
    // none.
    ASSERT_EQ(sim({"docker", "socket", "regular"}), 0);
    EXPECT_TRUE(QFileInfo(m_socket).isFile());
    EXPECT_EQ(ps().status, 1);
    ASSERT_EQ(sim({"docker", "socket", "remove"}), 0);
    EXPECT_FALSE(QFileInfo::exists(m_socket));
    EXPECT_TRUE(show().contains("docker socket " + m_socket + " none\n"));
}

} // namespace
} // namespace wyndlark::platform
