#include "platform/AudioHardware.h"
#include "platform/AutomationTarget.h"
#include "platform/ConsoleUser.h"
#include "platform/Displays.h"
#include "platform/DynamicLibrary.h"
#include "platform/EventSourceState.h"
#include "platform/InterestNotificationPort.h"
#include "platform/KeyboardBrightnessClient.h"
#include "platform/LocationManager.h"
#include "platform/PowerRootDomain.h"
#include "platform/PowerSources.h"
#include "platform/ProcessThermalState.h"
#include "platform/SmartBattery.h"
#include "platform/SystemVersion.h"
#include "platform/UpdateFeed.h"
#include "platform/UserNotificationCenter.h"
#include "platform/WiFiClient.h"
#include "platform/Workspace.h"
#include "support/FifoRescue.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/SimulatedMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wyndlark;

namespace {

// Long enough for a slow sanitised run, far shorter than a hang.
constexpr std::chrono::seconds kLimit(10);

const QString kUid = QString::number(::getuid());
const QString kJob = QStringLiteral("com.example.job");
const QByteArray kJobPlist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<plist version=\"1.0\"><dict>"
                             "<key>Label</key><string>com.example.job</string>"
                             "<key>ProgramArguments</key><array><string>/bin/true</string></array>"
                             "</dict></plist>\n";
const QByteArray kMessageScript = "tell application \"Messages\"\n"
                                  "    set targetService to 1st account whose service type = "
                                  "iMessage\n"
                                  "    set targetBuddy to participant \"+15550123\" of "
                                  "targetService\n"
                                  "    send \"hello\" to targetBuddy\n"
                                  "end tell";

// A command run on the machine: wyndlark-sim with its arguments, or a stand-in by the system
// path it is installed at, with what it reads on its standard input. "@/" in an argument stands
// for the machine's root; the home folder is <root>/home.
struct Command {
    QStringList line;
    QByteArray input = {};
};

Command sim(const QStringList& arguments) {
    return {QStringList{QStringLiteral("wyndlark-sim")} + arguments};
}

// One state file and a command that reads it. `prepare` leaves a well-formed file at the path
// (the runs, then `contents` when given); the command must work on it before the attacks.
struct Case {
    QString file;
    std::vector<Command> prepare;
    std::optional<QByteArray> contents;
    Command command;
    // What a malformed copy holds; the first half of the well-formed file when absent.
    std::optional<QByteArray> malformed = {};
    // A file that no content can make unreadable: only a FIFO is tried.
    bool fifoOnly = false;
};

testkit::ProgramRun run(const testkit::SimulatedMachine& machine, const Command& command) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), machine.root());
    environment.insert(QStringLiteral("HOME"), machine.path(QStringLiteral("/home")));
    const QString program = command.line.front() == u"wyndlark-sim"
                                ? testkit::SimulatedMachine::simTool()
                                : machine.path(command.line.front());
    QStringList arguments = command.line.mid(1);
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("@/"), machine.root() + u'/');
    }
    return testkit::runProgram(program, arguments, command.input, environment, kLimit);
}

QString describe(const Case& c) {
    return c.file + u' ' + c.command.line.join(u' ');
}

// Shown for the case when it fails.
void PrintTo(const Case& c, std::ostream* out) {
    *out << describe(c).toStdString();
}

// The case's name for the test's: the file and the command, in words of letters and digits.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    QString name = describe(info.param);
    for (QChar& character : name) {
        if (!character.isLetterOrNumber()) {
            character = u' ';
        }
    }
    return name.simplified().replace(u' ', u'_').toStdString();
}

// Puts a FIFO that nobody writes to, or the malformed bytes, in place of the state file.
void spoil(const QString& path, bool fifo, const QByteArray& malformed) {
    ASSERT_TRUE(QFile::remove(path));
    if (fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else {
        testkit::writeFile(path, malformed, 0644);
    }
}

class UnreadableStateTest : public ::testing::TestWithParam<Case> {};

std::vector<Case> cases() {
    const QString job = QStringLiteral("/sim/launchd/gui-") + kUid + u'/' + kJob;
    const Command show = sim({QStringLiteral("show")});
    const Command pmsetShow{{QStringLiteral("/usr/bin/pmset"), QStringLiteral("-g")}};
    const Command install =
        sim({"app", "install", "com.example.App", "--name", "App", "--", "/bin/sleep", "300"});
    return {
        // Sleep was disabled: a broken copy must not read as enabled.
        {"/sim/pmset.json", {{{"/usr/bin/pmset", "-a", "disablesleep", "1"}}}, {}, pmsetShow},
        {"/sim/pmset.json", {}, {}, {{"/usr/bin/pmset", "-g", "custom"}}},
        {"/sim/pmset.json", {}, {}, {{"/usr/bin/pmset", "-b", "lowpowermode", "1"}}},
        {"/sim/pmset.json", {{{"/usr/bin/pmset", "-a", "disablesleep", "1"}}}, {}, show},
        {"/sim/console-user", {}, {}, show, "somebody\n"},
        {"/sim/power/power-sources.json", {}, {}, show},
        {"/sim/power/thermal.json", {sim({"thermal", "serious"})}, {}, show},
        {"/sim/lid/clamshell.json", {sim({"lid", "close"})}, {}, show},
        {"/sim/lid/clamshell.json", {sim({"lid", "close"})}, {}, sim({"lid", "message"})},
        {"/sim/lid/faults.json", {}, R"({"rootDomainMissing": false})", show},
        {"/sim/display/displays.json", {sim({"display", "brightness", "0.5"})}, {}, show},
        {"/sim/display/displays.json", {}, {}, sim({"display", "sleep"})},
        {"/sim/system/version.json", {sim({"system", "version", "15"})}, {}, show},
        {"/sim/keyboard/keyboard.json", {sim({"keyboard", "level", "0.3"})}, {}, show},
        {"/sim/audio/devices.json", {sim({"audio", "add", "Headphones"})}, {}, show},
        {"/sim/audio/devices.json",
         {sim({"audio", "add", "Headphones"})},
         {},
         sim({"audio", "remove", "Headphones"})},
        {"/sim/input/input.json", {sim({"input", "idle", "60"})}, {}, show},
        {"/sim/workspace/installed.json",
         {install},
         {},
         {{"/usr/bin/open", "-b", "com.example.App"}}},
        {"/sim/workspace/running.json",
         {install, sim({"app", "launch", "com.example.App"})},
         {},
         show},
        {"/sim/docker/docker.json", {sim({"docker", "run", "0123456789ab"})}, {}, show},
        // The engine reads the containers for the client.
        {"/sim/docker/docker.json",
         {sim({"docker", "desktop", "start"}), sim({"docker", "run", "0123456789ab"})},
         {},
         {{"/usr/local/bin/docker", "--host", "unix://@/home/.docker/run/docker.sock", "ps",
           "-q"}}},
        {"/sim/wifi/wifi.json", {sim({"wifi", "power", "off"})}, {}, show},
        {"/sim/wifi/wifi.json",
         {sim({"wifi", "power", "off"})},
         {},
         {{"/usr/sbin/networksetup", "-listallhardwareports"}}},
        {"/sim/wifi/wifi.json", {sim({"wifi", "power", "off"})}, {}, sim({"wifi", "power", "on"})},
        {"/sim/network/path.json", {sim({"network", "wired", "down"})}, {}, show},
        {"/sim/location/location.json", {sim({"location", "set", "denied"})}, {}, show},
        {"/sim/messages.json",
         {},
         R"({"installed": true, "running": true})",
         {{"/usr/bin/osascript"}, kMessageScript}},
        {"/sim/service-management.json", {}, R"({"daemons": {}})", show},
        {"/sim/accessibility/look.json", {sim({"appearance", "dark"})}, {}, show},
        {"/sim/notifications/center.json",
         {sim({"notifications", "status", "2"})},
         {},
         sim({"notifications", "status", "1"})},
        {"/sim/updates/faults.json",
         {sim({"update", "fault", "hang"})},
         {},
         sim({"update", "fault", "download-fails"})},
        {"/var/db/wyndlark/lease.json",
         {},
         R"({"sleepDisabled": true, "lowPower": false, "deadline": 1800000000})",
         show},
        {job + ".plist",
         {{{"/bin/launchctl", "bootstrap", "gui/" + kUid, "@/sim/job.plist"}}},
         {},
         {{"/bin/launchctl", "print", "gui/" + kUid + "/" + kJob}}},
        {job + ".plist",
         {{{"/bin/launchctl", "bootstrap", "gui/" + kUid, "@/sim/job.plist"}}},
         {},
         show},
        {job + ".status.json",
         {{{"/bin/launchctl", "bootstrap", "gui/" + kUid, "@/sim/job.plist"}}},
         R"({"loadId": "x", "runs": 2})",
         show},
        {"/sim/faults/pmset.json",
         {sim({"fault", "pmset", R"({"args": ["-x"], "status": 3})"})},
         {},
         pmsetShow},
        {"/etc/sudoers.d/wyndlark",
         {},
         "root ALL=(root) NOPASSWD: /usr/bin/pmset -a disablesleep 1\n",
         {{"/usr/bin/sudo", "-n", "-l", "/usr/bin/pmset", "-a", "disablesleep", "1"}},
         {},
         true},
    };
}

// Every state file that a stand-in command or wyndlark-sim reads, replaced by a FIFO that nobody
// writes to or by a malformed copy: the command ends within the limit, says what it could not
// read and fails, instead of hanging or answering with the defaults of a fresh machine.
TEST_P(UnreadableStateTest, ACommandFailsWithAMessageWhenItsStateCannotBeRead) {
    const Case& c = GetParam();
    const testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    // The plist that launchctl loads jobs from, outside the machine's state.
    testkit::writeFile(machine.path("/sim/job.plist"), kJobPlist, 0644);
    for (const Command& step : c.prepare) {
        const auto prepared = run(machine, step);
        ASSERT_EQ(prepared.status, 0) << prepared.err.toStdString();
    }
    const QString path = machine.path(c.file);
    if (c.contents) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        testkit::writeFile(path, *c.contents, 0644);
    }
    const auto working = run(machine, c.command);
    ASSERT_EQ(working.status, 0) << working.err.toStdString();
    const QByteArray wellFormed = testkit::contentsOf(path);

    const QByteArray malformed = c.malformed.value_or(wellFormed.left(wellFormed.size() / 2));
    for (const bool fifo : {true, false}) {
        if (!fifo && c.fifoOnly) {
            continue;
        }
        SCOPED_TRACE(fifo ? "a FIFO" : "a malformed copy");
        ASSERT_NO_FATAL_FAILURE(spoil(path, fifo, malformed));
        const auto attacked = run(machine, c.command);
        EXPECT_NE(attacked.status, -1) << "still running after the limit";
        EXPECT_NE(attacked.status, 0) << attacked.out.toStdString();
        EXPECT_TRUE(attacked.err.contains(QFileInfo(path).fileName()))
            << attacked.err.toStdString();
    }
    // The machine cleans up after itself from its state: the applications it launched.
    ASSERT_TRUE(QFile::remove(path));
    testkit::writeFile(path, wellFormed, 0644);
}

INSTANTIATE_TEST_SUITE_P(StateFiles, UnreadableStateTest, ::testing::ValuesIn(cases()), caseName);

// Every stand-in appends its run to the machine's command log: a FIFO there is not written to and
// the run goes on, instead of waiting for a reader.
TEST(StandInRunTest, AStandInNeverWaitsOnItsCommandLog) {
    const testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    const QString log = machine.path("/sim/commands.log");
    QFile::remove(log);
    ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0644), 0);
    const auto shown = run(machine, {{"/usr/bin/pmset", "-g"}});
    EXPECT_EQ(shown.status, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains(" SleepDisabled\t\t0\n")) << shown.out.toStdString();
}

// launchctl loads a job from a property list its caller names: a FIFO there is refused at once.
TEST(StandInRunTest, LaunchctlRefusesAJobFromAFifo) {
    const testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    const QString fifo = machine.path("/sim/job.plist");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const auto loaded = run(machine, {{"/bin/launchctl", "bootstrap", "gui/" + kUid, fifo}});
    EXPECT_NE(loaded.status, -1) << "still running after the limit";
    EXPECT_NE(loaded.status, 0);
    EXPECT_TRUE(loaded.err.startsWith("Bootstrap failed: ")) << loaded.err.toStdString();
}

// A framework stand-in that the application calls, and the state file it reads: `prepare` (runs
// of wyndlark-sim, then `contents` when given) leaves a well-formed file there, on which the call
// must not report the error.
struct FrameworkCase {
    const char* what;
    QString file;
    std::vector<QStringList> prepare;
    std::optional<QByteArray> contents;
    // Whether the call answers as its interface does for a failure (or, for a query that cannot
    // fail, with its documented answer).
    std::function<bool()> reportsError;
    // What a malformed copy holds; the first half of the well-formed file when absent.
    std::optional<QByteArray> malformed = {};
};

std::vector<FrameworkCase> frameworkCases(const QString& root) {
    using namespace platform;
    const AudioPropertyAddress volume{AudioHardware::kVirtualMainVolume,
                                      AudioHardware::kScopeOutput, 0};
    return {
        {"power sources",
         "/sim/power/power-sources.json",
         {{"battery", "35"}},
         {},
         [] { return !PowerSources::copyList() && !SmartBattery::find(); }},
        {"thermal state",
         "/sim/power/thermal.json",
         {{"thermal", "serious"}},
         {},
         [] { return ProcessThermalState::current() == ThermalState::nominal; }},
        {"root domain faults",
         "/sim/lid/faults.json",
         {},
         R"({"rootDomainMissing": false})",
         [root] {
             return !PowerRootDomain::lookup(root) && !InterestNotificationPort::create(root);
         }},
        {"clamshell state",
         "/sim/lid/clamshell.json",
         {{"lid", "close"}},
         {},
         [root] {
             const auto domain = PowerRootDomain::lookup(root);
             return domain && domain->property(PowerRootDomain::kClamshellKey).isUndefined();
         }},
        {"audio devices",
         "/sim/audio/devices.json",
         {{"audio", "add", "Headphones"}},
         {},
         [volume] {
             float level = 0;
             return AudioHardware::getFloat(1, volume, level) == AudioHardware::kUnspecifiedError;
         }},
        {"displays",
         "/sim/display/displays.json",
         {{"display", "brightness", "0.5"}},
         {},
         [] {
             std::vector<std::uint32_t> online;
             return Displays::onlineDisplayList(16, online) != Displays::kSuccess &&
                    Displays::mainDisplayID() == 0 && !DisplayWrangler::exists();
         }},
        {"keyboards",
         "/sim/keyboard/keyboard.json",
         {{"keyboard", "level", "0.3"}},
         {},
         [] { return KeyboardBrightnessClient().copyKeyboardBacklightIDs().isNull(); }},
        {"input",
         "/sim/input/input.json",
         {{"input", "idle", "60"}},
         {},
         [] {
             const runtime::WallTime now(std::chrono::system_clock::now());
             return EventSourceState::secondsSinceLastEvent(now) == runtime::Seconds(0);
         }},
        {"system version",
         "/sim/system/version.json",
         {{"system", "version", "15"}},
         {},
         [] { return SystemVersion::majorVersion() == SystemVersion::kDefaultMajor; }},
        {"location",
         "/sim/location/location.json",
         {{"location", "set", "authorizedAlways"}},
         {},
         [root] {
             return LocationManager(root).authorizationStatus() ==
                    LocationAuthorization::restricted;
         }},
        {"Wi-Fi",
         "/sim/wifi/wifi.json",
         {{"wifi", "power", "off"}},
         {},
         [root] { return !WiFiClient::interfaceWithName("en0", root); }},
        {"Wi-Fi faults",
         "/sim/faults/wifi.json",
         {{"fault", "wifi", R"({"scan": 1})"}},
         {},
         [root] { return !WiFiClient::interfaceWithName("en0", root); }},
        {"workspace",
         "/sim/workspace/running.json",
         {{"app", "install", "com.example.App", "--name", "App", "--", "/bin/sleep", "300"},
          {"app", "launch", "com.example.App"}},
         {},
         [] { return Workspace::runningApplications().empty(); }},
        {"console user",
         "/sim/console-user",
         {},
         {},
         [root] { return !ConsoleUser::current(root); },
         "somebody\n"},
        {"library marker",
         QString::fromLatin1(DynamicLibrary::kDisplayServices),
         {},
         {},
         [] { return !DynamicLibrary::open(DynamicLibrary::kDisplayServices); }},
        {"notification centre",
         "/sim/notifications/center.json",
         {{"notifications", "status", "2"}},
         {},
         [root] {
             std::promise<std::optional<QString>> added;
             UserNotificationCenter(root).add(
                 NotificationRequest{"late", {"Title", "Body", false}},
                 [&added](const std::optional<QString>& error) { added.set_value(error); });
             return added.get_future().get().has_value();
         }},
        {"update faults",
         "/sim/updates/faults.json",
         {{"update", "fault", "hang"}},
         {},
         [root] {
             // No feed is published: a readable fault file leaves the failure to the feed.
             const auto items = UpdateFeed(root).items();
             return !items && items.error().contains("faults.json");
         }},
        {"Messages",
         "/sim/messages.json",
         {},
         R"({"installed": true, "running": true})",
         [] {
             return AutomationTarget::determinePermission("com.apple.MobileSMS", false) ==
                        AutomationTarget::kProcessNotFound &&
                    !AutomationTarget::applicationLocation("com.apple.MobileSMS");
         }},
    };
}

// The same attacks on the state behind the framework stand-ins, in this process: each call comes
// back at once with the failure its interface has for it, never with what a fresh machine would
// answer. The well-formed state is tried last: a library stays loaded once it was.
TEST(UnreadableFrameworkStateTest, ACallReportsItsInterfacesFailureWhenItsStateCannotBeRead) {
    const testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    for (const FrameworkCase& c : frameworkCases(machine.root())) {
        SCOPED_TRACE(c.what);
        for (const QStringList& step : c.prepare) {
            ASSERT_EQ(machine.sim(step), 0) << step.join(u' ').toStdString();
        }
        const QString path = machine.path(c.file);
        if (c.contents) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            testkit::writeFile(path, *c.contents, 0644);
        }
        const QByteArray wellFormed = testkit::contentsOf(path);
        const QByteArray malformed = c.malformed.value_or(wellFormed.left(wellFormed.size() / 2));

        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(fifo ? "a FIFO" : "a malformed copy");
            ASSERT_NO_FATAL_FAILURE(spoil(path, fifo, malformed));
            QElapsedTimer elapsed;
            elapsed.start();
            bool reported = false;
            {
                const testkit::FifoRescue rescue(path, kLimit);
                reported = c.reportsError();
            }
            EXPECT_LT(elapsed.elapsed(), 5000) << "waited on the file";
            EXPECT_TRUE(reported);
        }
        ASSERT_TRUE(QFile::remove(path));
        testkit::writeFile(path, wellFormed, 0644);
        EXPECT_FALSE(c.reportsError()) << "the well-formed state";
    }
}

} // namespace
