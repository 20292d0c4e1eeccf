/*
 * Runs the simulated machine's pmset and checks its output layout, its refusals, its log of runs,
 * and scripted faults that fail a run, move the lid or undo a setting later. Also checks
 * StaticCode's validity check, together with the codesign program under the build's tools folder,
 * against a swapped executable, a FIFO in place of the seal, links that lead out of a bundle,
 * files no seal can cover, and write access for others. Each StandInCommandsTest test gets its own
 * SimulatedMachine, which must report no error before the test runs. Each StaticCode test builds
 * and signs a bundle in a temporary folder, alters it, and then compares what both checkers say
 * and, in the sealing test, what signing again says.
 */
#include "platform/CodeSigningStatus.h"
#include "platform/StaticCode.h"
#include "platform/machine/LidSwitch.h"
#include "platform/machine/PowerSettings.h"
#include "support/FifoRescue.h"
#include "support/ProgramRun.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace wyndlark;

namespace {

// Fixture for the pmset tests: each test builds a fresh simulated machine, so settings, lid state
// and the log of runs never carry over from an earlier test.
class StandInCommandsTest : public ::testing::Test {
protected:
    // Stops the test before any program runs against a machine that failed to come up.
    void SetUp() override { ASSERT_EQ(machine.error(), ""); }
    // Runs the pmset found under the machine's root, not the host's. The result carries the exit
    // status, stdout and stderr.
    testkit::ProgramRun pmset(const QStringList& arguments) const {
        return testkit::runProgram(machine.path("/usr/bin/pmset"), arguments);
    }
    testkit::SimulatedMachine machine;
};

} // namespace

TEST_F(StandInCommandsTest, PmsetChangesAndShowsTheMachinesSettingsInTheToolsLayout) {
    // -a sets the value for every power source and -b sets it only for battery, so lowpowermode
    // should show 1 under Battery Power and 0 under AC Power.
    EXPECT_EQ(pmset({"-a", "disablesleep", "1"}).status, 0);
    EXPECT_EQ(pmset({"-b", "lowpowermode", "1"}).status, 0);
    const QString system = pmset({"-g"}).out;
    // The exact whitespace, a leading space and two tabs, is part of the layout being checked, so
    // any change in spacing fails this.
    EXPECT_TRUE(system.contains("\n SleepDisabled\t\t1\n")) << system.toStdString();
    const QString custom = pmset({"-g", "custom"}).out;
    // The two headers split the custom listing. Battery must come first, so that the slice from
    // battery up to ac holds only battery lines; for example, headers at 0 and 200 give mid(0,
    // 200).
    const qsizetype battery = custom.indexOf("Battery Power:\n");
    const qsizetype ac = custom.indexOf("AC Power:\n");
    ASSERT_GE(battery, 0);
    ASSERT_GT(ac, battery);
    EXPECT_TRUE(custom.mid(battery, ac - battery).contains(" lowpowermode         1\n"));
    EXPECT_TRUE(custom.mid(ac).contains(" lowpowermode         0\n"));

    QString shown;
    // sim show reads the machine's stored state directly, so the settings are checked apart from
    // pmset's own output.
    ASSERT_EQ(machine.sim({"show"}, &shown), 0);
    EXPECT_TRUE(shown.contains("SleepDisabled 1\nlowpowermode 1\nlease none\n"))
        << shown.toStdString();

    // A value out of range, an unknown flag, a setting not accepted, and no arguments at all must
    // each exit 1.
    for (const QStringList& wrong : {QStringList{"-a", "disablesleep", "2"}, QStringList{"-c"},
                                     QStringList{"-a", "sleep", "0"}, QStringList{}}) {
        EXPECT_EQ(pmset(wrong).status, 1) << wrong.join(' ').toStdString();
    }
    const auto log = machine.commands("/usr/bin/pmset");
    // Eight runs: four good ones (the two sets, -g and -g custom) and the four refused ones. The
    // sim show call is not a pmset run.
    ASSERT_EQ(log.size(), 8u) << "every run is logged, refused ones included";
    EXPECT_EQ(log.front().arguments, (QStringList{"-a", "disablesleep", "1"}));
    // The log keeps run order, so its front is the first disablesleep run.
    EXPECT_EQ(log.front().uid, 0u);
}

TEST_F(StandInCommandsTest, FaultsPlayForMatchingRunsAndCountDown) {
    // Both entries match the same exact arguments. The first plays once, failing with status 1 and
    // its own stdout, and is then used up. The second then lets the run succeed and sets
    // SleepDisabled back afterwards.
    machine.setFault("pmset", R"([{"args":["-a","disablesleep","1"],"times":1,"status":1,
                                   "stdout":"pmset: busy\n"},
                                  {"args":["-a","disablesleep","1"],"revertSleepDisabledAfter":2}])");
    const testkit::ProgramRun refused = pmset({"-a", "disablesleep", "1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "pmset: busy\n");
    // A run the fault refused must leave the setting as it was.
    EXPECT_EQ(machine.sleepDisabled(), false);

    EXPECT_EQ(pmset({"-a", "disablesleep", "1"}).status, 0);
    EXPECT_EQ(machine.sleepDisabled(), true);
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for at most 10000 ms. The loop ends as soon as the setting is reset, so a
    // working revert does not cost the full wait.
    while (machine.sleepDisabled() && waited.elapsed() < 10000) {
        QThread::msleep(50);
    }
    EXPECT_EQ(machine.sleepDisabled(), false) << "something on the machine reset it";
    // -g matches neither entry's arguments, so it runs untouched.
    EXPECT_EQ(pmset({"-g"}).status, 0) << "other runs are not affected";
}

TEST_F(StandInCommandsTest, AFaultMovesTheLidBeforeTheRunGoesOn) {
    // Reads the lid state from the machine's root. "?" stands in when no state can be read, so a
    // missing state equals neither expected string.
    const auto lid = [&] { return platform::LidSwitch::describe(machine.root()).value_or("?"); };
    // All three entries match -g. The first closes the lid once and lets the run go on. The second
    // opens it once and exits with 3. The third has a lid value that is not a string, which the
    // run refuses.
    machine.setFault("pmset", R"([{"args":["-g"],"lid":"close","times":1},
                                  {"args":["-g"],"lid":"open","status":3,"times":1},
                                  {"args":["-g"],"lid":true}])");
    // A fault that only moves the lid leaves the run's own status at 0.
    EXPECT_EQ(pmset({"-g"}).status, 0);
    EXPECT_EQ(lid(), "lid closed");
    EXPECT_EQ(pmset({"-g"}).status, 3);
    EXPECT_EQ(lid(), "lid open");
    const testkit::ProgramRun wrong = pmset({"-g"});
    // The badly formed fault fails the run with status 1 and an explaining message, and leaves the
    // lid where the previous fault put it.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(wrong.err.contains("\"lid\" is \"open\" or \"close\"")) << wrong.err.toStdString();
    EXPECT_EQ(lid(), "lid open");
}

TEST_F(StandInCommandsTest, PmsetFindsItsMachineWithAWipedEnvironment) {
    QProcess process;
    // An empty environment leaves pmset no variables to locate the machine, yet the run must still
    // change that machine's settings.
    process.setProcessEnvironment(QProcessEnvironment());
    process.start(machine.path("/usr/bin/pmset"), {"-a", "disablesleep", "1"});
    // Bounds the wait at 30 s so a hung run fails the test instead of stalling it.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(platform::PowerSettings::read(machine.root())->sleepDisabled);
}

TEST(StaticCode, TheRunningFileMustBeTheSealedMainExecutable) {
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/Sample.app";
    // /bin/true becomes the bundle's main executable. The testkit helpers return an empty string
    // on success and an error text otherwise.
    ASSERT_EQ(testkit::makeBundle(bundle, "/bin/true", "app.wyndlark.Sample", "Sample"), "");
    ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity("WYNDLARK01")), "");
    const auto code = platform::StaticCode::create(bundle);
    ASSERT_TRUE(code);
    // The file given as running is the same /bin/true the bundle was made from, so its contents
    // match the sealed main executable.
    EXPECT_EQ(code->checkValidity(nullptr, "/bin/true").status, 0);
    // Another file in its place, as if the path had been swapped while a process ran from it.
    const auto swapped = code->checkValidity(nullptr, "/bin/false");
    EXPECT_EQ(swapped.status, platform::CodeSigningStatus::signatureFailed);
    // The mismatch is charged to the bundle's main executable, not to the path that was passed in.
    EXPECT_EQ(swapped.altered, QStringList{bundle + "/Contents/MacOS/Sample"});
}

// The daemon checks its caller's code from files the caller may have put there: a FIFO in place
// of the signature fails the check at once instead of holding it.
TEST(StaticCode, ACheckFailsAtOnceOnASignatureThatIsAFifo) {
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/Sample.app";
    ASSERT_EQ(testkit::makeBundle(bundle, "/bin/true", "app.wyndlark.Sample", "Sample"), "");
    ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity("WYNDLARK01")), "");
    const QString signature = bundle + "/Contents/_CodeSignature/CodeSignature.json";
    ASSERT_TRUE(QFile::remove(signature));
    // Reading a FIFO blocks until some writer opens it, so a check that opened it plainly would
    // hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(signature).constData(), 0644), 0);

    const auto code = platform::StaticCode::create(bundle);
    ASSERT_TRUE(code);
    QElapsedTimer elapsed;
    elapsed.start();
    // Declared outside the block so the status outlives the rescue's scope.
    std::int32_t status = 0;
    {
        // The check runs inside the rescue's scope. The 5000 ms limit below, half of the ten
        // seconds given to the rescue, tells a prompt failure apart from a wait on the FIFO.
        const testkit::FifoRescue rescue(signature, std::chrono::seconds(10));
        status = code->checkValidity(nullptr, "/bin/true").status;
    }
    EXPECT_LT(elapsed.elapsed(), 5000) << "waited on the signature";
    EXPECT_EQ(status, platform::CodeSigningStatus::signatureFailed);
}

// A link is sealed by the path it names, never by what lies there: one that leads out of the
// bundle would let code that no signature covers run as the bundle's, and stay valid however that
// code changes.
TEST(StaticCode, ALinkThatLeadsOutOfTheBundleFailsVerification) {
    QTemporaryDir dir;
    const QString outside = dir.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside + "/MacOS"));
    // run.sh is a target for file links. MacOS/Sample exists so that a linked-out MacOS folder
    // still holds a runnable file under the main executable's name.
    for (const QString& script : {outside + "/run.sh", outside + "/MacOS/Sample"}) {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    // Worked case for the link inside. Read as text from Contents/Resources, ../MacOS/up/../../..
    // ends at the bundle's root, so outside/run.sh would lie inside. Followed instead, up becomes
    // Contents/Resources, the three .. climb to Contents, the bundle, then the temporary folder,
    // and outside/run.sh lies outside. For "up and out", ../../.. from Contents/MacOS likewise
    // reaches the temporary folder.
    const struct {
        const char* name;
        // Links to lay, in order: a path in the bundle and what the link names.
        std::vector<std::pair<QString, QString>> links;
        bool leavesTheBundle;
    } cases[] = {
        {"a file outside", {{"Contents/MacOS/Sample", outside + "/run.sh"}}, true},
        {"a folder outside", {{"Contents/MacOS", outside + "/MacOS"}}, true},
        {"up and out", {{"Contents/MacOS/Sample", "../../../outside/run.sh"}}, true},
        // Read by its text the path stays inside; followed as the system follows it, the link
        // inside turns the way up into a way out.
        {"out through a link inside",
         {{"Contents/MacOS/up", "../Resources"},
          {"Contents/Resources/tool", "../MacOS/up/../../../outside/run.sh"}},
         true},
        {"a file inside", {{"Contents/Resources/alias", "../MacOS/Sample"}}, false},
    };
    // The codesign run here is the one under the build's tools folder, not the host's.
    const QString codesign = QString::fromUtf8(build::kToolsDir) + "/stand-ins/usr/bin/codesign";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bundle = dir.path() + "/Sample.app";
        // Each case starts from a new bundle, so links laid by an earlier case are gone.
        QDir(bundle).removeRecursively();
        ASSERT_EQ(testkit::makeBundle(bundle, "/bin/true", "app.wyndlark.Sample", "Sample"), "");
        // Resources exists before signing, so links landing in it point into a sealed folder.
        ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/Resources"));
        // Links are laid after signing. An inward link laid this way still passes both checks, as
        // the last case shows.
        ASSERT_EQ(testkit::signCode(bundle, testkit::developerIdentity("WYNDLARK01")), "");
        for (const auto& [inside, target] : c.links) {
            ASSERT_EQ(testkit::linkOut(bundle, inside, target), "");
        }
        const auto code = platform::StaticCode::create(bundle);
        ASSERT_TRUE(code);
        // Reruns codesign on each call, so every verify() below sees the bundle as it is at that
        // moment.
        const auto verify = [&] {
            return testkit::runProgram(codesign, {"-v", "--strict", bundle});
        };
        if (!c.leavesTheBundle) {
            EXPECT_EQ(code->checkValidity().status, 0);
            EXPECT_EQ(verify().status, 0) << verify().err.toStdString();
            continue;
        }
        EXPECT_EQ(code->checkValidity().status, platform::CodeSigningStatus::invalidSymlink);
        const auto refused = verify();
        EXPECT_EQ(refused.status, 1);
        // The message names the last link laid, the one that actually leads out. In the two-link
        // case that is Resources/tool, not up.
        EXPECT_TRUE(refused.err.contains(bundle +
                                         ": invalid destination for symbolic link in bundle\n"
                                         "symbolic link: " +
                                         bundle + "/" + c.links.back().first + " -> " +
                                         c.links.back().second + "\n"))
            << refused.err.toStdString();
        // Changing the target's contents must not change the verdict, because the link is judged
        // by the path it names.
        QFile script(outside + "/run.sh");
        ASSERT_TRUE(script.open(QIODevice::Append));
        script.write("echo changed\n");
        script.close();
        EXPECT_EQ(verify().status, 1) << "what the link leads to is not what decides";
    }
}

// Everything in a bundle that can run, or decide what runs, is sealed or fails verification:
// the seal's folder holds the seal alone, the main executable is a sealed regular file inside,
// and what no seal can cover (a name that is not UTF-8, a FIFO, a device, a set-user-ID or
// set-group-ID bit) fails however the seal was written. Each is laid after signing, as by whoever
// can write the bundle, and signing it again must fail too, or give a seal that holds.
TEST(StaticCode, TheSealCoversEveryByteThatCanRun) {
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/Sample.app";
    const QString resources = bundle + "/Contents/Resources";
    // setPermissions replaces the whole mode, so each file gets exactly the permissions asked for,
    // whatever the umask is.
    const auto write = [](const QString& path, QFile::Permissions permissions) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("#!/bin/sh\nexit 0\n");
        ASSERT_TRUE(file.setPermissions(permissions));
    };
    // plain is 0604 and runnable adds owner and other execute, giving 0705.
    const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    const QFile::Permissions runnable = plain | QFile::ExeOwner | QFile::ExeOther;
    // Raw chmod can set set-user-ID and set-group-ID bits, which QFile::Permissions cannot
    // express.
    const auto chmod = [](const QString& path, mode_t mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    // Clears the mode map recorded in the seal, leaving a seal that says nothing about modes.
    const auto withoutModes = [&] {
        ASSERT_EQ(testkit::editSeal(bundle, [](auto& signature) { signature.modes.clear(); }), "");
    };
    // Cleared by the device case when mknod fails. The loop then skips that case and sets the flag
    // back for the cases after it.
    bool devices = true;
    // lay runs after signing. status is what checkValidity must return, and codesign must exit 1
    // for any nonzero status.
    const struct {
        const char* name;
        std::function<void()> lay;
        std::int32_t status;
        // What verification names, in its lists and in codesign's output.
        QString detail;
        // What signing the bundle as it is then says; empty when signing gives a seal that holds.
        QString signing;
    } cases[] = {
        {"the main executable a link into the seal's folder",
         [&] {
             // The seal's folder gets a runnable file, and the main executable is pointed at it.
             // The added file is what both checkers must name.
             write(bundle + "/Contents/_CodeSignature/run", runnable);
             ASSERT_EQ(testkit::linkOut(bundle, "Contents/MacOS/Sample", "../_CodeSignature/run"),
                       "");
         },
         platform::CodeSigningStatus::badResource,
         "file added: " + bundle + "/Contents/_CodeSignature/run",
         bundle + "/Contents/_CodeSignature/run: only the seal may lie in " + bundle +
             "/Contents/_CodeSignature"},
        {"a file added to the seal's folder",
         [&] { write(bundle + "/Contents/_CodeSignature/extra", plain); },
         platform::CodeSigningStatus::badResource,
         "file added: " + bundle + "/Contents/_CodeSignature/extra",
         bundle + "/Contents/_CodeSignature/extra: only the seal may lie in "},
        {"CFBundleExecutable leading out of Contents/MacOS",
         [&] {
             write(dir.path() + "/run.sh", runnable);
             // From Contents/MacOS, ../../.. climbs to Contents, the bundle, then the temporary
             // folder, where run.sh was just written.
             ASSERT_EQ(testkit::nameExecutableByHand(bundle, "../../../run.sh"), "");
         },
         platform::CodeSigningStatus::badMainExecutable,
         bundle + "/Contents/Info.plist: CFBundleExecutable \"../../../run.sh\" names no file in "
                  "Contents/MacOS",
         bundle + ": the main executable Contents/MacOS/../../../run.sh is missing"},
        {"the main executable a link to a folder",
         [&] { ASSERT_EQ(testkit::linkOut(bundle, "Contents/MacOS/Sample", "../Resources"), ""); },
         platform::CodeSigningStatus::badMainExecutable,
         bundle + "/Contents/MacOS/Sample: the main executable is no sealed regular file in the "
                  "bundle",
         bundle + "/Contents/MacOS/Sample: the main executable is no sealed regular file in the "
                  "bundle"},
        {"the main executable a link to a sealed file inside",
         [&] {
             // Points the main executable at tool, a runnable regular file sealed at signing, so
             // both checks pass.
             ASSERT_EQ(testkit::linkOut(bundle, "Contents/MacOS/Sample", "../Resources/tool"), "");
         },
         platform::CodeSigningStatus::ok, "", ""},
        {"a name that is not UTF-8",
         [&] {
             // The name is "caf", a UTF-8 é, "-", then byte 0xff, which is never valid UTF-8. The
             // expected message shows the é decoded and the bad byte escaped as \xff.
             const QByteArray name = QFile::encodeName(resources) + "/caf\xc3\xa9-\xff";
             // Made through open() on raw bytes, since a QString path could not carry the invalid
             // byte.
             const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
             ASSERT_GE(fd, 0);
             ::close(fd);
         },
         platform::CodeSigningStatus::badResource,
         resources + "/caf\u00e9-\\xff: the name is not valid UTF-8",
         resources + "/caf\u00e9-\\xff: the name is not valid UTF-8"},
        {"a FIFO",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(resources + "/pipe").constData(), 0644), 0); },
         platform::CodeSigningStatus::badResource,
         resources + "/pipe: is a FIFO, which no seal covers",
         resources + "/pipe: is a FIFO, which no seal covers"},
        {"a device",
         [&] {
             // Only root makes devices; without them the case has nothing to show.
             devices = ::mknod(QFile::encodeName(resources + "/null").constData(), S_IFCHR | 0666,
                               makedev(1, 3)) == 0;
         },
         platform::CodeSigningStatus::badResource,
         resources + "/null: is a character device, which no seal covers",
         resources + "/null: is a character device, which no seal covers"},
        {"a set-user-ID bit on the main executable",
         [&] { chmod(bundle + "/Contents/MacOS/Sample", 04755); },
         platform::CodeSigningStatus::signatureFailed,
         bundle + "/Contents/MacOS/Sample: has the set-user-ID bit",
         bundle + "/Contents/MacOS/Sample: has the set-user-ID bit"},
        {"a set-group-ID bit on a file", [&] { chmod(resources + "/tool", 02755); },
         platform::CodeSigningStatus::badResource, resources + "/tool: has the set-group-ID bit",
         resources + "/tool: has the set-group-ID bit"},
        {"a file made runnable", [&] { chmod(resources + "/data", 0755); },
         platform::CodeSigningStatus::badResource, "file modified: " + resources + "/data", ""},
        {"a seal made before modes were sealed", withoutModes, platform::CodeSigningStatus::ok, "",
         ""},
        {"a set-user-ID bit under a seal without modes",
         [&] {
             // The seal's modes are dropped first, so the set-user-ID bit must fail on its own,
             // not as a mode mismatch.
             withoutModes();
             chmod(resources + "/tool", 04755);
         },
         platform::CodeSigningStatus::badResource, resources + "/tool: has the set-user-ID bit",
         resources + "/tool: has the set-user-ID bit"},
        // Whoever may write it may change the code before its next run, whatever the seal says.
        // Signing again takes that access away.
        {"the main executable made writable by others",
         [&] { chmod(bundle + "/Contents/MacOS/Sample", 0777); },
         platform::CodeSigningStatus::signatureFailed,
         bundle + "/Contents/MacOS/Sample: is writable by its group or by others", ""},
        {"the main executable sealed as writable by others",
         [&] {
             // The seal is edited to record 777, so the file's mode matches what the seal says and
             // the check still has to fail.
             chmod(bundle + "/Contents/MacOS/Sample", 0777);
             ASSERT_EQ(testkit::editSeal(bundle,
                                         [](auto& signature) {
                                             signature.modes["Contents/MacOS/Sample"] = "777";
                                         }),
                       "");
         },
         platform::CodeSigningStatus::badResource,
         bundle + "/Contents/MacOS/Sample: is writable by its group or by others", ""},
        {"a file writable by its group under a seal without modes",
         [&] {
             // With no modes in the seal, 0664 is caught only by the check on group or other
             // write.
             withoutModes();
             chmod(resources + "/data", 0664);
         },
         platform::CodeSigningStatus::badResource,
         resources + "/data: is writable by its group or by others", ""},
        {"a folder writable by others", [&] { chmod(bundle + "/Contents/MacOS", 0777); },
         platform::CodeSigningStatus::badResource,
         bundle + "/Contents/MacOS: is writable by its group or by others", ""},
        {"the bundle's own folder writable by its group", [&] { chmod(bundle, 0775); },
         platform::CodeSigningStatus::badResource,
         bundle + ": is writable by its group or by others", ""},
        {"the seal's folder writable by others",
         [&] { chmod(bundle + "/Contents/_CodeSignature", 0777); },
         platform::CodeSigningStatus::badResource,
         bundle + "/Contents/_CodeSignature: is writable by its group or by others", ""},
        {"the seal writable by others",
         [&] { chmod(bundle + "/Contents/_CodeSignature/CodeSignature.json", 0666); },
         platform::CodeSigningStatus::badResource,
         bundle +
             "/Contents/_CodeSignature/CodeSignature.json: is writable by its group or by others",
         ""},
    };
    const QString codesign = QString::fromUtf8(build::kToolsDir) + "/stand-ins/usr/bin/codesign";
    const QString identity = testkit::developerIdentity("WYNDLARK01");
    // Each case rebuilds the bundle from scratch, with data at 0604 and tool at 0705, signs it,
    // and only then lays its change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::runProgram("rm", {"-rf", bundle});
        ASSERT_EQ(testkit::makeBundle(bundle, "/bin/true", "app.wyndlark.Sample", "Sample"), "");
        ASSERT_TRUE(QDir().mkpath(resources));
        write(resources + "/data", plain);
        write(resources + "/tool", runnable);
        ASSERT_EQ(testkit::signCode(bundle, identity), "");
        c.lay();
        // No device could be made, so the case is skipped without checking anything.
        if (!devices) {
            devices = true;
            continue;
        }

        const auto code = platform::StaticCode::create(bundle);
        ASSERT_TRUE(code);
        const auto validity = code->checkValidity();
        EXPECT_EQ(validity.status, c.status);
        const auto verified = testkit::runProgram(codesign, {"-v", "--strict", bundle});
        // codesign gives no specific statuses, only 0 for a seal that holds and 1 for anything
        // else.
        EXPECT_EQ(verified.status, c.status == 0 ? 0 : 1);
        // An empty detail, used by the cases that pass, matches any output.
        EXPECT_TRUE(verified.err.contains(c.detail)) << verified.err.toStdString();

        // Signing again must either succeed and give a seal that passes, checked through the same
        // StaticCode made before re-signing, or fail with "error: " followed by the case's text.
        const auto signedAgain = testkit::signCode(bundle, identity);
        if (c.signing.isEmpty()) {
            EXPECT_EQ(signedAgain, "");
            EXPECT_EQ(code->checkValidity().status, 0);
        } else {
            EXPECT_TRUE(signedAgain.contains("error: " + c.signing)) << signedAgain.toStdString();
        }
    }
}

// The build, the install script and the tests lay bundles out under whatever umask their caller
// has; 0002 makes folders 0775 and new files 0664. Signing gives code that passes its checks all
// the same, with nothing in it that others may write.
TEST(StaticCode, CodeSignedUnderAPermissiveUmaskHoldsItsSeal) {
    // Under umask 0002, new folders get 0775 and new files 0664. The guard restores the old umask
    // on every exit, including an early return from a failed ASSERT.
    const mode_t previous = ::umask(0002);
    const auto restore = qScopeGuard([&] { ::umask(previous); });
    QTemporaryDir dir;
    const QString bundle = dir.path() + "/Sample.app";
    ASSERT_EQ(testkit::makeBundle(bundle, "/bin/true", "app.wyndlark.Sample", "Sample"), "");
    ASSERT_TRUE(QDir().mkpath(bundle + "/Contents/Resources/nested"));
    QFile data(bundle + "/Contents/Resources/nested/data");
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.close();
    // A lone file outside any bundle, made group-writable, shows that signing a single file also
    // removes that access.
    const QString lone = dir.path() + "/tool";
    ASSERT_TRUE(QFile::copy("/bin/true", lone));
    ASSERT_TRUE(QFile::setPermissions(lone, QFile::permissions(lone) | QFile::WriteGroup));
    // Without something writable by others before signing, the check after signing would prove
    // nothing.
    ASSERT_FALSE(testkit::writableByOthers(bundle).isEmpty()) << "the case shows nothing";

    const QString codesign = QString::fromUtf8(build::kToolsDir) + "/stand-ins/usr/bin/codesign";
    for (const QString& code : {bundle, lone}) {
        SCOPED_TRACE(code.toStdString());
        ASSERT_EQ(testkit::signCode(code, testkit::developerIdentity("WYNDLARK01")), "");
        const auto verified = testkit::runProgram(codesign, {"-v", "--strict", code});
        EXPECT_EQ(verified.status, 0) << verified.err.toStdString();
    }
    // Only signing and verifying ran in between, so signing took away every group and other write
    // bit in the bundle.
    EXPECT_EQ(testkit::writableByOthers(bundle), QStringList{});
    EXPECT_FALSE(QFile::permissions(lone).testAnyFlags(QFile::WriteGroup | QFile::WriteOther));
}
