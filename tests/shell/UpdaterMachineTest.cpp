/*
 * Exercises the application's update path from end to end on a simulated machine. Signed bundles
 * are published to a feed, and AppUpdater or SoftwareUpdateController checks, downloads, verifies
 * and stages them. The installer program then waits for the application's pid to exit, swaps the
 * bundle in place and relaunches it. The fixture puts a signed build-1 bundle in the machine's
 * Applications folder and has every probe that starts append "<build> <pid> <mark>" to a log in a
 * temporary folder. Tests judge results from the staged folder, the installer's JSON-lines install
 * log, that probe log and the error lines LogCapture collects.
 */
#include "app/shell/updates/AppUpdater.h"
#include "platform/ApplicationEvents.h"
#include "platform/BundleInfo.h"
#include "platform/KernelProcess.h"
#include "platform/SimState.h"
#include "platform/SoftwareUpdateController.h"
#include "platform/StaticCode.h"
#include "platform/UpdateFeed.h"
#include "platform/UpdateLeftovers.h"
#include "runtime/MainThread.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/ProgramRun.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using platform::BundleInfo;

// Every bundle is signed with this identifier and team and published with this key unless a case
// passes others. A case that differs in exactly one of them is refused for that difference.
const QString kIdentifier = QStringLiteral("app.wyndlark.Wyndlark");
const QString kTeam = QStringLiteral("WYNDLARK01");
const QString kKey = QStringLiteral("publisher key");

// Small signed bundles whose executable is the update probe, published to the machine's feed and
// installed by the installer stand-in.
class UpdaterMachineTest : public ::testing::Test {
protected:
    // The simulated machine must have come up without error, since every path below lives under
    // its root.
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty());
        m_app = m_machine.root() + "/Applications/Wyndlark.app";
        ASSERT_EQ(makeApp(m_app, "1"), "");
        // Every process started after this inherits both variables. A relaunched probe whose line
        // still ends in "same environment" therefore got the launching process's environment.
        qputenv("WYNDLARK_PROBE_LOG", QFile::encodeName(m_dir.filePath("probe.log")));
        qputenv("WYNDLARK_PROBE_MARK", "same environment");
    }
    void TearDown() override {
        // Every probe a test or a relaunch started.
        for (const QString& line : probeLines()) {
            // A line still being written reads as no pid, and kill(0) would end this test's whole
            // process group, the test runner with it.
            const pid_t pid = line.section(u' ', 1, 1).toInt();
            if (pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
        // Both variables are removed so a later test in the same process starts without them.
        qunsetenv("WYNDLARK_PROBE_LOG");
        qunsetenv("WYNDLARK_PROBE_MARK");
        // Termination handlers set by tests capture locals such as quitRequests by reference, so
        // they must not outlive the test.
        platform::ApplicationEvents::shared().setTerminationHandler({});
    }

    // A bundle of build `build` configured for updates, signed by `team` as `identifier`.
    static QString makeApp(const QString& bundle, const QString& build, const QString& team = kTeam,
                           const QString& identifier = kIdentifier) {
        // Returns "" on success and the error text otherwise, which is why callers compare the
        // result with "". The bundle's executable is the probe binary that sits beside the test
        // executable.
        if (QString error = testkit::makeBundle(
                bundle, QCoreApplication::applicationDirPath() + "/wyndlark-update-probe",
                identifier, "Wyndlark");
            !error.isEmpty()) {
            return error;
        }
        // Version and build both derive from `build`: "2" gives version "2.0" and build "2", which
        // is what UpdateReady{"2.0"} and the CFBundleVersion checks expect.
        return testkit::configureForUpdates(bundle, build + ".0", build, kKey,
                                            testkit::developerIdentity(team), identifier);
    }

    // The machine's `update publish` command signs the archive with `key` and adds it to the feed.
    // Another key yields a feed item whose signature the application's key does not match.
    int publish(const QString& bundle, const QString& build, const QString& key = kKey) {
        QString output;
        const int status = m_machine.sim({"update", "publish", "--from", bundle, "--version",
                                          build + ".0", "--build", build, "--key", key},
                                         &output);
        // EXPECT rather than ASSERT, so the caller still receives the status and decides whether
        // to stop.
        EXPECT_EQ(status, 0) << output.toStdString();
        return status;
    }

    // Publishes the bundle as it is, without signing it again, as a publisher who holds the
    // feed's key may; `extra` names more archive members, relative to the bundle's folder.
    void publishAsIs(const QString& bundle, const QString& build,
                     const QStringList& extra = {}) const {
        // The feed folder is read from the machine root, the same one publish and the updater use.
        const platform::UpdateFeed feed(m_machine.root());
        ASSERT_TRUE(QDir().mkpath(feed.archivesFolder()));
        // The archive name is "Wyndlark-<build>.tar". The signature starts empty and is filled in
        // below once the archive exists.
        const platform::UpdateFeed::Item item{
            build + ".0", build, "Wyndlark-" + build + ".tar", {}};
        const QFileInfo source(bundle);
        QProcess tar;
        // -C to the bundle's parent makes the bundle's own name the first member. -P keeps member
        // names as given, so an `extra` entry like "../escaping" stays in the archive unchanged.
        tar.start("tar", QStringList{"-c", "-P", "-f", feed.archive(item), "-C",
                                     source.absolutePath(), source.fileName()} +
                             extra);
        // An ASSERT here ends only this helper, which is why it returns void; the calling test
        // goes on.
        ASSERT_TRUE(tar.waitForFinished());
        ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
        QFile archive(feed.archive(item));
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        auto signedItem = item;
        // The signature covers the archive's bytes under the feed's key, so the feed-level check
        // passes and any refusal must come from the bundle's own checks.
        signedItem.signature = platform::UpdateFeed::sign(archive.readAll(), kKey.toUtf8());
        ASSERT_TRUE(feed.add(signedItem).has_value());
    }
    // The pid of a process that has exited.
    static QString goneProcess() {
        // The pid is read while `true` still runs and returned after it has exited. An installer
        // given it has no live process to wait for.
        QProcess gone;
        gone.start("true");
        const qint64 pid = gone.processId();
        EXPECT_TRUE(gone.waitForFinished());
        return QString::number(pid);
    }
    // This is the folder whose subfolders staged() lists.
    [[nodiscard]] QString stagedFolder() const {
        return platform::UpdateFeed(m_machine.root()).folder() + "/staged";
    }
    // Everything beside the application, hidden copies included.
    [[nodiscard]] QStringList besideTheApp() const {
        // Hidden entries are listed, so a leftover ".Wyndlark.app.incoming-<pid>" beside the
        // application shows up. Tests expect exactly {"Wyndlark.app"}.
        return QDir(m_machine.root() + "/Applications")
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // Gives an empty string when Info cannot be read, so a missing or broken bundle fails a
    // comparison instead of dereferencing nothing.
    [[nodiscard]] QString build(const QString& bundle) const {
        const auto info = BundleInfo::read(bundle);
        return info ? BundleInfo::string(*info, "CFBundleVersion") : QString();
    }
    // A bundle counts as whole only if its static code can be created and its validity check
    // reports status 0.
    [[nodiscard]] static bool wholeAndValid(const QString& bundle) {
        const auto code = platform::StaticCode::create(bundle);
        return code && code->checkValidity().status == 0;
    }
    // Only folders are listed: each one holds one staged update.
    [[nodiscard]] QStringList staged() const {
        return QDir(platform::UpdateFeed(m_machine.root()).folder() + "/staged")
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The install log holds one JSON object per line, appended by the installer. A missing log
    // gives an empty vector, so installs().empty() means no installer recorded anything.
    [[nodiscard]] std::vector<QJsonObject> installs() const {
        QFile log(platform::UpdateFeed(m_machine.root()).installLog());
        std::vector<QJsonObject> lines;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    // A line that is not valid JSON still counts, as an empty object.
                    lines.push_back(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return lines;
    }
    // "<build> <pid> <mark>" for every probe that started.
    [[nodiscard]] QStringList probeLines() const {
        // A log that does not exist yet means no probe has started.
        QFile log(m_dir.filePath("probe.log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Starts the application from its bundle and waits until it runs.
    qint64 launch(const QString& bundle = {}) {
        // The pid comes back through startDetached's out parameter.
        qint64 pid = 0;
        EXPECT_TRUE(QProcess::startDetached(
            (bundle.isEmpty() ? m_app : bundle) + "/Contents/MacOS/Wyndlark", {}, {}, &pid));
        // Waits until some line has the pid with a space on both sides, so pid 12 is not matched
        // by a line for pid 123. The pid is returned even if the wait fails; the failure is
        // recorded.
        EXPECT_TRUE(testkit::pumpUntil(
            [&] { return probeLines().join(u'\n').contains(" " + QString::number(pid) + " "); }));
        return pid;
    }
    [[nodiscard]] QString installer() const {
        // The installer's path inside the simulated machine's root.
        return m_machine.path(platform::SoftwareUpdateController::kInstallerPath);
    }

    // Holds the probe log and every work bundle tests build. It is removed when the fixture ends.
    QTemporaryDir m_dir;
    // Its root holds the Applications folder, the feed with its staged folder and install log, and
    // the installer.
    testkit::SimulatedMachine m_machine;
    QString m_app;
};

// Runs one check cycle of an updater over the test bundle and gives the events it reported.
std::vector<UpdaterEvent> checkOnce(AppUpdater& updater,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // Events arrive through the callback, possibly from queued work, and are appended in order.
    std::vector<UpdaterEvent> events;
    updater.setEvents([&](const UpdaterEvent& event) { events.push_back(event); });
    updater.checkInBackground();
    // Stops at the first UpdateCycleFinished or at `limit`. On timeout, whatever arrived is
    // returned, possibly nothing, which the hang and unconfigured tests rely on.
    testkit::pumpUntil([&] { return !events.empty() && events.back().is<UpdateCycleFinished>(); },
                       limit);
    // The callback captures the local vector by reference, so it is cleared before the vector goes
    // out of scope.
    updater.setEvents({});
    return events;
}

TEST_F(UpdaterMachineTest, APublishedBuildIsDownloadedCheckedAndReady) {
    testkit::LogCapture log;
    // The same updater checks twice: first against a machine with no feed, then after build 2 is
    // published.
    AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
    ASSERT_TRUE(updater.isAvailable());
    EXPECT_EQ(checkOnce(updater), std::vector<UpdaterEvent>{UpdateCycleFinished{false}})
        << "nothing published yet";

    ASSERT_EQ(publish(m_app, "2"), 0);
    EXPECT_EQ(checkOnce(updater),
              (std::vector<UpdaterEvent>{UpdateReady{"2.0"}, UpdateCycleFinished{true}}));
    EXPECT_EQ(updater.readyVersion(), "2.0");
    ASSERT_EQ(staged().size(), 1);
    // A staged update's layout is <feed folder>/staged/<name>/Wyndlark.app, with one <name> folder
    // per staged update.
    const QString stagedApp = platform::UpdateFeed(m_machine.root()).folder() + "/staged/" +
                              staged().front() + "/Wyndlark.app";
    EXPECT_EQ(build(stagedApp), "2");
    // The staged copy must pass the same validity check as an installed bundle.
    EXPECT_TRUE(wholeAndValid(stagedApp));
    EXPECT_TRUE(log.infos().contains("updates: UpdateKit is running"));
    EXPECT_TRUE(log.infos().contains("updates: 2.0 is downloaded and waits for its moment"));
}

TEST_F(UpdaterMachineTest, AnUpdateThatFailsItsChecksStagesNothingAndSaysWhy) {
    // The second bundle for a case lives in m_dir/Other. It is removed before each case, so no
    // case sees another's bundle.
    const QString elsewhere = m_dir.filePath("Other/Wyndlark.app");
    const struct {
        const char* name;
        std::function<void()> publishIt;
        // What the one error line says; none when nothing newer was offered.
        const char* why;
    } cases[] = {
        {"signed with another key", [&] { publish(m_app, "2", "another key"); },
         "updates: 2.0 refused: the signature of Wyndlark-2.tar does not match the "
         "application's key"},
        {"another team",
         [&] {
             // Same identifier but another team, so the error names team OTHERTEAM1.
             ASSERT_EQ(makeApp(elsewhere, "2", "OTHERTEAM1"), "");
             publish(elsewhere, "2");
         },
         "updates: 2.0 refused: it is signed as app.wyndlark.Wyndlark of team OTHERTEAM1, not "
         "as the application"},
        {"another identifier",
         [&] {
             ASSERT_EQ(makeApp(elsewhere, "2", kTeam, "app.example.Other"), "");
             publish(elsewhere, "2");
         },
         "updates: 2.0 refused: it is signed as app.example.Other of team WYNDLARK01, not as the "
         "application"},
        {"modified after signing",
         [&] {
             ASSERT_EQ(makeApp(elsewhere, "2"), "");
             // The empty file is added after signing and the bundle is published without being
             // signed again, so the seal no longer covers the folder's contents.
             QFile added(elsewhere + "/Contents/MacOS/added");
             ASSERT_TRUE(added.open(QIODevice::WriteOnly));
             publishAsIs(elsewhere, "2");
         },
         "updates: 2.0 refused: its code signature is not valid (a sealed resource is missing or "
         "invalid)"},
        {"unsigned",
         [&] {
             ASSERT_EQ(makeApp(elsewhere, "2"), "");
             // Removing the signature folder leaves a bundle with no signature at all.
             ASSERT_TRUE(QDir(elsewhere + "/Contents/_CodeSignature").removeRecursively());
             publishAsIs(elsewhere, "2");
         },
         "updates: 2.0 refused: its code signature is not valid (code object is not signed at "
         "all)"},
        {"an archive member leaving its folder",
         [&] {
             ASSERT_EQ(makeApp(elsewhere, "2"), "");
             // tar runs with -C m_dir/Other, so the member "../escaping" names this file in m_dir,
             // one folder above the bundle's parent.
             QFile escaping(m_dir.filePath("escaping"));
             ASSERT_TRUE(escaping.open(QIODevice::WriteOnly));
             publishAsIs(elsewhere, "2", {"../escaping"});
         },
         "updates: 2.0 refused: Wyndlark-2.tar could not be unpacked (../escaping: Member name "
         "contains '..')"},
        {"an older build", [&] { publish(m_app, "0"); }, nullptr},
        {"an archive outside the feed's folder",
         [&] {
             publish(m_app, "2");
             const platform::SimState updates(platform::UpdateFeed::kConcern, m_machine.root());
             // Edits the stored feed after a normal publish, so only the archive name differs from
             // a good item.
             ASSERT_TRUE(updates
                             .update(platform::UpdateFeed::kFeedDocument,
                                     [](QJsonObject& feed) {
                                         QJsonArray items = feed.value("items").toArray();
                                         QJsonObject item = items.at(0).toObject();
                                         // Prefixes the first item's archive name with
                                         // "../archives/", which makes the name leave the feed's
                                         // folder through "..".
                                         item.insert("archive",
                                                     "../archives/" +
                                                         item.value("archive").toString());
                                         feed.insert("items", QJsonArray{item});
                                         return true;
                                     })
                             .has_value());
         },
         "updates: the feed names an archive outside its folder"},
        {"an unreadable feed",
         [&] {
             publish(m_app, "2");
             // Only the prefix "updates: the feed " is fixed, since startsWith below accepts any
             // detail after it.
             EXPECT_EQ(m_machine.sim({"update", "fault", "feed-unreadable"}), 0);
         },
         "updates: the feed "},
        {"a failing download",
         [&] {
             publish(m_app, "2");
             EXPECT_EQ(m_machine.sim({"update", "fault", "download-fails"}), 0);
         },
         "updates: the download of Wyndlark-2.tar failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no feed, no injected fault and no leftover second bundle, so one
        // case's publish cannot reach the next.
        QFile::remove(platform::UpdateFeed(m_machine.root()).folder() + "/feed.json");
        ASSERT_EQ(m_machine.sim({"update", "fault", "clear"}), 0);
        QDir(elsewhere).removeRecursively();
        c.publishIt();
        testkit::LogCapture log;
        // A fresh updater for each case, so nothing a previous case staged or refused carries
        // over.
        AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
        // Whatever the failure, the cycle ends with no update, nothing is ready, installNow
        // refuses and nothing is staged.
        EXPECT_EQ(checkOnce(updater), std::vector<UpdaterEvent>{UpdateCycleFinished{false}});
        EXPECT_EQ(updater.readyVersion(), std::nullopt);
        EXPECT_FALSE(updater.installNow());
        EXPECT_TRUE(staged().isEmpty()) << staged().join(' ').toStdString();
        // A null `why` marks the case where nothing newer was offered, which logs no error at all.
        if (c.why == nullptr) {
            EXPECT_TRUE(log.errors().isEmpty()) << log.errors().join('\n').toStdString();
        } else {
            // Exactly one error line, matched by prefix so detail after the fixed part may vary.
            ASSERT_EQ(log.errors().size(), 1) << log.errors().join('\n').toStdString();
            EXPECT_TRUE(log.errors().front().startsWith(c.why))
                << log.errors().front().toStdString();
        }
    }
}

// A publisher who holds the feed's key ships what runs code that no seal covers: an archive whose
// bundle is a link to a folder anywhere, code that is a link out of the bundle or into the seal's
// folder, a main executable named outside Contents/MacOS, files no seal can cover. Neither the
// updater nor the installer takes it, each refusal is one line, and nothing of it is left.
TEST_F(UpdaterMachineTest, AnUpdateWhoseSealDoesNotCoverWhatRunsIsNeverInstalled) {
    // The targets the cases' links point at: a script and a MacOS folder holding a script, both
    // outside any bundle.
    const QString outside = m_dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside + "/MacOS"));
    // Writes an owner-executable shell script that exits 0. An ASSERT here ends only the lambda.
    const auto script = [](const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    };
    script(outside + "/run.sh");
    script(outside + "/MacOS/Wyndlark");
    // A bundle signed as the application would be, and published as it is after `change`.
    const auto changed = [&](const QString& name,
                             const std::function<void(const QString&)>& change) {
        // Each case builds its bundle in its own folder "u-<name>", so the bundles and their
        // archives never mix.
        const QString update = m_dir.filePath("u-" + name + "/Wyndlark.app");
        EXPECT_EQ(makeApp(update, "2"), "");
        // The change is made after signing and never re-signed, so the seal describes the bundle
        // as it was before.
        change(update);
        return update;
    };
    const auto linkedOut = [&](const QString& inside, const QString& target) {
        // Replaces `inside` with a symbolic link to `target`. The empty string means linkOut
        // succeeded.
        return
            [=](const QString& update) { ASSERT_EQ(testkit::linkOut(update, inside, target), ""); };
    };
    const QString linkError = "invalid destination for symbolic link in bundle";
    const QString resourceError = "a sealed resource is missing or invalid";
    // An empty `why` marks a bundle that is itself a link. An empty `installerSays` means the
    // installer's outcome is "refused: the update's code signature is not valid (<why>)".
    const struct {
        const char* name;
        std::function<QString()> lay;
        // Why the updater and the installer refuse it.
        QString why;
        QString installerSays;
    } cases[] = {
        {"code that is a link to a file outside",
         [&] { return changed("file", linkedOut("Contents/MacOS/Wyndlark", outside + "/run.sh")); },
         linkError,
         {}},
        {"code in a folder that is a link outside",
         [&] { return changed("folder", linkedOut("Contents/MacOS", outside + "/MacOS")); },
         linkError,
         {}},
        {"code that is a link up and out",
         [&] {
             // From Contents/MacOS, four ".." steps climb to m_dir, so the link points at
             // m_dir/outside/run.sh where the bundle was laid.
             return changed("up",
                            linkedOut("Contents/MacOS/Wyndlark", "../../../../outside/run.sh"));
         },
         linkError,
         {}},
        {"the archive's bundle a link to a signed bundle anywhere",
         [&] {
             const QString elsewhere = m_dir.filePath("elsewhere/Wyndlark.app");
             EXPECT_EQ(makeApp(elsewhere, "2"), "");
             // The archive's only top member is this link, so tar stores the link itself and not
             // the signed bundle it points to.
             const QString link = m_dir.filePath("u-top/Wyndlark.app");
             EXPECT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
             EXPECT_TRUE(QFile::link(elsewhere, link));
             return link;
         },
         "", "failed: " + m_dir.filePath("u-top/Wyndlark.app") + " is not an application bundle"},
        {"CFBundleExecutable naming a script outside",
         [&] {
             return changed("named", [](const QString& update) {
                 // The bundle's executable name climbs out through ".." to the same outside
                 // script.
                 ASSERT_EQ(testkit::nameExecutableByHand(update, "../../../../outside/run.sh"), "");
             });
         },
         "main executable failed strict validation",
         {}},
        {"code that is a link into the seal's folder",
         [&] {
             return changed("seal", [&](const QString& update) {
                 // The script is placed inside the seal's own folder, and the executable becomes a
                 // relative link to it. From Contents/MacOS, "../_CodeSignature/run" reaches
                 // Contents/_CodeSignature/run.
                 script(update + "/Contents/_CodeSignature/run");
                 ASSERT_EQ(
                     testkit::linkOut(update, "Contents/MacOS/Wyndlark", "../_CodeSignature/run"),
                     "");
             });
         },
         resourceError,
         {}},
        {"a name that is not UTF-8",
         [&] {
             return changed("name", [](const QString& update) {
                 // The byte 0xff can never appear in UTF-8, and a QString could not carry it. So
                 // the name is built as raw bytes and created with open().
                 const QByteArray name = QFile::encodeName(update) + "/Contents/MacOS/\xff";
                 const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
                 ASSERT_GE(fd, 0);
                 ::close(fd);
             });
         },
         resourceError,
         {}},
        {"a set-user-ID bit",
         [&] {
             return changed("setuid", [](const QString& update) {
                 // 04755 is rwxr-xr-x plus the set-user-ID bit, applied after signing.
                 ASSERT_EQ(
                     ::chmod(QFile::encodeName(update + "/Contents/MacOS/Wyndlark").constData(),
                             04755),
                     0);
             });
         },
         "invalid signature (code or signature have been modified)",
         {}},
        {"a FIFO",
         [&] {
             return changed("fifo", [](const QString& update) {
                 // A named pipe inside Contents, created after signing.
                 ASSERT_EQ(::mkfifo(QFile::encodeName(update + "/Contents/pipe").constData(), 0644),
                           0);
             });
         },
         resourceError,
         {}},
        // Unpacked, the code is no longer writable by others and so no longer what was sealed;
        // handed over as it is, it may not be installed writable.
        {"code sealed as writable by others",
         [&] {
             return changed("writable", [](const QString& update) {
                 ASSERT_EQ(
                     ::chmod(QFile::encodeName(update + "/Contents/MacOS/Wyndlark").constData(),
                             0777),
                     0);
                 // The seal is rewritten to record mode 777 for the executable, so the bundle
                 // handed over as it is matches its seal.
                 ASSERT_EQ(testkit::editSeal(update,
                                             [](auto& signature) {
                                                 signature.modes["Contents/MacOS/Wyndlark"] = "777";
                                             }),
                           "");
             });
         },
         "invalid signature (code or signature have been modified)",
         "refused: the update's code signature is not valid (" + resourceError + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case publishes build 2 into a feed of its own.
        QFile::remove(platform::UpdateFeed(m_machine.root()).folder() + "/feed.json");
        // The installer's refusal of the last case would hold this version back here.
        QFile::remove(platform::UpdateFeed(m_machine.root()).installLog());
        // Builds the case's bundle, then publishes it exactly as laid.
        const QString update = c.lay();
        publishAsIs(update, "2");

        testkit::LogCapture log;
        AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
        EXPECT_EQ(checkOnce(updater), std::vector<UpdaterEvent>{UpdateCycleFinished{false}});
        EXPECT_FALSE(updater.installNow());
        EXPECT_TRUE(staged().isEmpty()) << staged().join(' ').toStdString();
        // Also no hidden or partial folder: a refused archive leaves nothing at all in the staged
        // folder.
        EXPECT_TRUE(
            QDir(stagedFolder())
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        // For example, linkError gives "its code signature is not valid (invalid destination for
        // symbolic link in bundle)". An empty `why` gives the link-not-folder text.
        const QString refused = c.why.isEmpty()
                                    ? "Wyndlark.app in Wyndlark-2.tar is a link, not a folder"
                                    : "its code signature is not valid (" + c.why + ")";
        // Exactly one line, with nothing added before or after it.
        EXPECT_EQ(log.errors(), QStringList{"updates: 2.0 refused: " + refused});

        // Handed to the installer all the same, as a staged update changed after its check.
        const auto run = testkit::runProgram(
            installer(), {"--bundle", m_app, "--update", update, "--pid", goneProcess()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(build(m_app), "1");
        // The application is neither replaced by a link nor changed in any way.
        EXPECT_FALSE(QFileInfo(m_app).isSymLink());
        EXPECT_TRUE(wholeAndValid(m_app));
        ASSERT_FALSE(installs().empty());
        const QString outcome = installs().back().value("outcome").toString();
        // For every case except the last, the installer states the same reason the updater gave.
        EXPECT_TRUE(outcome.startsWith(c.installerSays.isEmpty()
                                           ? "refused: the update's code signature is not valid (" +
                                                 c.why + ")"
                                           : c.installerSays))
            << outcome.toStdString();
        // No copy or leftover stays beside the application.
        EXPECT_EQ(besideTheApp(), QStringList{"Wyndlark.app"});
    }
}

// An archive whose bundle others could write (its own folder, a folder in it, its code) is
// unpacked without their write access, whatever the umask, and installed so; handed to the
// installer as it is, it is refused.
TEST_F(UpdaterMachineTest, AnUpdateIsInstalledWithNothingThatOthersCanWrite) {
    // A permissive umask, so a staged copy free of others' write access is the updater's doing and
    // not the umask's. The guard restores it on every exit, failed assertions included.
    const mode_t previous = ::umask(0002);
    const auto restore = qScopeGuard([&] { ::umask(previous); });
    const QString update = m_dir.filePath("u-open/Wyndlark.app");
    ASSERT_EQ(makeApp(update, "2"), "");
    for (const QString& path :
         {update, update + "/Contents/MacOS", update + "/Contents/MacOS/Wyndlark",
          update + "/Contents/Info.plist"}) {
        struct stat status {};
        const QByteArray native = QFile::encodeName(path);
        ASSERT_EQ(::stat(native.constData(), &status), 0);
        // Adds group and others' write while keeping every other mode bit (mask 07777). This is
        // done after signing, and the bundle is published without signing again.
        ASSERT_EQ(::chmod(native.constData(), (status.st_mode & 07777) | S_IWGRP | S_IWOTH), 0);
    }
    publishAsIs(update, "2");

    testkit::LogCapture log;
    AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
    // The updater still accepts this bundle and stages it; its errors are printed if it does not.
    ASSERT_EQ(checkOnce(updater),
              (std::vector<UpdaterEvent>{UpdateReady{"2.0"}, UpdateCycleFinished{true}}))
        << log.errors().join('\n').toStdString();
    ASSERT_EQ(staged().size(), 1);
    const QString stagedApp = stagedFolder() + "/" + staged().front() + "/Wyndlark.app";
    // An empty list means no path in the staged copy is writable by others, and it still
    // validates.
    EXPECT_EQ(testkit::writableByOthers(stagedApp), QStringList{});
    EXPECT_TRUE(wholeAndValid(stagedApp));

    // The unchanged bundle, handed to the installer directly, is refused with one record and build
    // 1 left in place.
    const auto refused = testkit::runProgram(
        installer(), {"--bundle", m_app, "--update", update, "--pid", goneProcess()});
    EXPECT_EQ(refused.status, 1);
    ASSERT_EQ(installs().size(), 1);
    EXPECT_TRUE(installs().back().value("outcome").toString().startsWith(
        "refused: the update's code signature is not valid ("))
        << installs().back().value("outcome").toString().toStdString();
    EXPECT_EQ(build(m_app), "1");

    // The staged copy from the same archive installs: a second record, build 2, and no path
    // writable by others.
    const auto installed = testkit::runProgram(
        installer(), {"--bundle", m_app, "--update", stagedApp, "--pid", goneProcess()});
    EXPECT_EQ(installed.status, 0);
    ASSERT_EQ(installs().size(), 2);
    EXPECT_EQ(installs().back().value("outcome"), "installed");
    EXPECT_EQ(build(m_app), "2");
    EXPECT_EQ(testkit::writableByOthers(m_app), QStringList{});
    EXPECT_TRUE(wholeAndValid(m_app));
}

TEST_F(UpdaterMachineTest, AHangingCheckHoldsBackTheNextOne) {
    ASSERT_EQ(publish(m_app, "2"), 0);
    // The injected fault keeps the first check from finishing within its 500 ms limit.
    ASSERT_EQ(m_machine.sim({"update", "fault", "hang"}), 0);
    AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
    EXPECT_TRUE(checkOnce(updater, std::chrono::milliseconds(500)).empty());
    ASSERT_EQ(m_machine.sim({"update", "fault", "clear"}), 0);
    // Clearing the fault does not help: the first check still runs, so the second starts nothing
    // and reports nothing.
    EXPECT_TRUE(checkOnce(updater, std::chrono::milliseconds(500)).empty())
        << "no check starts while one is under way";
}

TEST_F(UpdaterMachineTest, AnUnconfiguredOrUnstartedUpdaterNeverRuns) {
    auto info = *BundleInfo::read(m_app);
    // With false as the third argument, the updater is not available even though the bundle is
    // configured for updates.
    EXPECT_FALSE(AppUpdater(info, m_app, false).isAvailable());
    // An empty public key leaves the updater not available as well.
    info.insert_or_assign(platform::SoftwareUpdateController::kPublicKeyKey, "");
    AppUpdater unconfigured(info, m_app, true);
    EXPECT_FALSE(unconfigured.isAvailable());
    ASSERT_EQ(publish(m_app, "2"), 0);
    // Even with an update published, nothing is reported within 300 ms and nothing can be
    // installed.
    EXPECT_TRUE(checkOnce(unconfigured, std::chrono::milliseconds(300)).empty());
    EXPECT_FALSE(unconfigured.installNow());
}

// The framework with the running application's pid: the probe started from the bundle.
class RecordingDelegate final : public platform::SoftwareUpdaterDelegate {
public:
    // Keeps the immediate-install callback for the test to call later. Returning true accepts the
    // install on quit.
    bool willInstallUpdateOnQuit(const platform::UpdateItem&,
                                 platform::ImmediateInstall installImmediately) override {
        install = std::move(installImmediately);
        return true;
    }
    // One entry per finished cycle; nullopt when the cycle had no error.
    void didFinishUpdateCycle(const std::optional<QString>& error) override {
        cycles.push_back(error);
    }
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    void willHandleShowingUpdate(const platform::UpdateItem&, bool) override {}
    void didReceiveUserAttention() override {}
    void willFinishUpdateSession() override {}
    // Recorded as "<version> | <reason>", the form the tests compare against.
    void updateWasNotInstalled(const platform::UpdateItem& item, const QString& reason) override {
        notInstalled.push_back(item.displayVersion + " | " + reason);
    }

    // Empty until willInstallUpdateOnQuit has run.
    platform::ImmediateInstall install;
    std::vector<std::optional<QString>> cycles;
    QStringList notInstalled;
};

TEST_F(UpdaterMachineTest, TheInstallerWaitsForTheApplicationThenSwapsAndRelaunches) {
    ASSERT_EQ(publish(m_app, "2"), 0);
    // The probe started from the bundle plays the running application, and its pid goes to the
    // controller.
    const qint64 running = launch();
    RecordingDelegate delegate;
    platform::SoftwareUpdateController controller(
        {m_app, *BundleInfo::read(m_app), static_cast<pid_t>(running)}, delegate);
    // Automatic downloads are turned on before the updater starts and the background check begins.
    controller.setAutomaticallyDownloadsUpdates(true);
    controller.startUpdater();
    controller.checkForUpdatesInBackground();
    // The cycle is over once the delegate records it. By then the install callback must have been
    // handed over.
    ASSERT_TRUE(testkit::pumpUntil([&] { return !delegate.cycles.empty(); }));
    ASSERT_TRUE(delegate.install);

    int quitRequests = 0;
    // Counts quit requests instead of ending the test process.
    platform::ApplicationEvents::shared().setTerminationHandler([&] { ++quitRequests; });
    // Running the install returns a value and asks the application to quit exactly once.
    EXPECT_TRUE(delegate.install().has_value());
    EXPECT_EQ(quitRequests, 1) << "the application is asked to quit";
    // A pump with no stop condition just gives the installer 500 ms in which to do anything too
    // early.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(build(m_app), "1") << "nothing changes while the application runs";
    EXPECT_TRUE(installs().empty());

    // SIGTERM plays the application quitting. The installer, waiting on that pid, then installs
    // and writes one record.
    ASSERT_EQ(::kill(static_cast<pid_t>(running), SIGTERM), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return installs().size() == 1; }));
    const QJsonObject installed = installs().front();
    EXPECT_EQ(installed.value("outcome"), "installed");
    EXPECT_EQ(installed.value("fromBuild"), "1");
    EXPECT_EQ(installed.value("toBuild"), "2");
    EXPECT_EQ(build(m_app), "2");
    EXPECT_TRUE(wholeAndValid(m_app));
    // The relaunched probe must log build 2, the pid the record names and the inherited mark.
    const QString relaunched =
        "2 " + QString::number(installed.value("pid").toInteger()) + " same environment";
    EXPECT_TRUE(testkit::pumpUntil([&] { return probeLines().contains(relaunched); }))
        << probeLines().join('\n').toStdString();
    EXPECT_EQ(QDir(m_machine.root() + "/Applications")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Wyndlark.app"})
        << "the old bundle is gone";
    // The installed staged copy is gone as well.
    EXPECT_TRUE(staged().isEmpty());
}

// Nothing would install and nothing would relaunch: the application is not asked to quit, and the
// update stays with the framework for the update coordinator to try again when it will.
TEST_F(UpdaterMachineTest, AnInstallerThatCannotStartLeavesTheApplicationRunning) {
    ASSERT_EQ(publish(m_app, "2"), 0);
    AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
    // An update must be ready before the installer is broken.
    ASSERT_EQ(checkOnce(updater),
              (std::vector<UpdaterEvent>{UpdateReady{"2.0"}, UpdateCycleFinished{true}}));
    int quitRequests = 0;
    platform::ApplicationEvents::shared().setTerminationHandler([&] { ++quitRequests; });
    const struct {
        const char* name;
        std::function<bool()> breakIt;
    } cases[] = {
        {"not executable", [&] { return QFile::setPermissions(installer(), QFile::ReadOwner); }},
        {"missing", [&] { return QFile::remove(installer()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.breakIt());
        testkit::LogCapture log;
        // No quit is requested, and the same version stays ready with its staged folder, so a
        // later attempt can still install it.
        EXPECT_FALSE(updater.installNow());
        EXPECT_EQ(quitRequests, 0);
        EXPECT_EQ(updater.readyVersion(), "2.0");
        EXPECT_EQ(staged().size(), 1);
        const QStringList errors = log.errors();
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        // The single error names the installer's path and gives a reason in parentheses, which the
        // next check closes with ")".
        EXPECT_TRUE(errors.front().startsWith("updates: 2.0 was not installed: the installer " +
                                              installer() + " did not start ("))
            << errors.front().toStdString();
        EXPECT_TRUE(errors.front().endsWith(")")) << errors.front().toStdString();
    }
}

// The application quit for the install: whatever stops the installer, it waits for the
// application to exit, relaunches the bundle in place with the same environment and records why;
// the relaunched application's framework reports it once as it starts.
TEST_F(UpdaterMachineTest, AnInstallerThatRefusesOrFailsRelaunchesTheBundleInPlace) {
    // A build-1 bundle in m_dir, outside the machine's Applications folder.
    const QString outside = m_dir.filePath("Elsewhere/Wyndlark.app");
    ASSERT_EQ(makeApp(outside, "1"), "");
    const QString good = m_dir.filePath("u2/Wyndlark.app");
    ASSERT_EQ(makeApp(good, "2"), "");
    // A build-2 bundle changed after signing by an added empty file.
    const QString changed = m_dir.filePath("u2-changed/Wyndlark.app");
    ASSERT_EQ(makeApp(changed, "2"), "");
    QFile added(changed + "/Contents/MacOS/added");
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    // An empty folder named like a bundle, with no contents.
    const QString empty = m_dir.filePath("u2-empty/Wyndlark.app");
    ASSERT_TRUE(QDir().mkpath(empty));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without WYNDLARK_HOME, m_dir is not a folder updates may replace, as the last test shows by
    // setting it.
    environment.remove("WYNDLARK_HOME");
    // The framework sweeps what killed installs left as it starts, off the main thread.
    const auto settle = [] {
        // Waits until no worker runs, then delivers whatever they posted back to the main thread
        // before the checks.
        EXPECT_TRUE(testkit::pumpUntil([] { return runtime::WorkerCount::waitForNone(0); }));
        QCoreApplication::processEvents();
    };

    const struct {
        const char* name;
        QString bundle;
        QString update;
        QString outcome;
    } cases[] = {
        {"outside the folders updates may replace", outside, good,
         "refused: " + outside + " lies outside the folders updates may replace"},
        {"an update that is no bundle", m_app, empty,
         "failed: " + empty + " is not an application bundle"},
        {"an update changed after its check", m_app, changed,
         "refused: the update's code signature is not valid (a sealed resource is missing or "
         "invalid)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows across cases, so each case checks only the record it adds.
        const auto recorded = installs().size();
        const qint64 running = launch(c.bundle);
        QProcess installing;
        installing.setProcessEnvironment(environment);
        installing.start(installer(), {"--bundle", c.bundle, "--update", c.update, "--pid",
                                       QString::number(running)});
        // While the application's pid lives, the installer neither exits nor records anything.
        EXPECT_FALSE(installing.waitForFinished(300)) << "it waits for the application";
        EXPECT_EQ(installs().size(), recorded);

        // Once the application quits, the installer exits 1 within 20 s and adds one record.
        ASSERT_EQ(::kill(static_cast<pid_t>(running), SIGTERM), 0);
        ASSERT_TRUE(installing.waitForFinished(20000));
        EXPECT_EQ(installing.exitCode(), 1);
        ASSERT_EQ(installs().size(), recorded + 1);
        const QJsonObject record = installs().back();
        EXPECT_EQ(record.value("outcome").toString(), c.outcome);
        EXPECT_EQ(record.value("fromBuild"), "1");
        // The record names the bundle by its canonical path.
        EXPECT_EQ(record.value("bundle"), QFileInfo(c.bundle).canonicalFilePath());
        const qint64 relaunched = record.value("pid").toInteger();
        ASSERT_GT(relaunched, 0);
        // The relaunch is the same build-1 bundle, with the environment passed on.
        const QString line = "1 " + QString::number(relaunched) + " same environment";
        EXPECT_TRUE(testkit::pumpUntil([&] { return probeLines().contains(line); }))
            << probeLines().join('\n').toStdString();
        EXPECT_EQ(build(c.bundle), "1");
        EXPECT_TRUE(wholeAndValid(c.bundle));

        // The relaunched application's framework, as it starts.
        RecordingDelegate delegate;
        // Started with the relaunched pid, so the record is about this process.
        platform::SoftwareUpdateController controller(
            {c.bundle, *BundleInfo::read(c.bundle), static_cast<pid_t>(relaunched)}, delegate);
        controller.startUpdater();
        settle();
        // The reason is the outcome's text after the first ": ". For example, "failed: <path> is
        // not an application bundle" gives "<path> is not an application bundle".
        EXPECT_EQ(delegate.notInstalled, QStringList{record.value("toVersion").toString() + " | " +
                                                     c.outcome.section(": ", 1)});
    }
    EXPECT_EQ(besideTheApp(), QStringList{"Wyndlark.app"});

    RecordingDelegate another;
    // This test's own pid is not the relaunched one, so the same record must report nothing.
    platform::SoftwareUpdateController controller(
        {m_app, *BundleInfo::read(m_app), static_cast<pid_t>(QCoreApplication::applicationPid())},
        another);
    controller.startUpdater();
    settle();
    EXPECT_TRUE(another.notInstalled.isEmpty()) << "the record names another process";
}

// What the installer refuses before copying a byte is asked before the application quits: the
// application stays, says why once, and the version is not offered again until the feed offers
// another.
TEST_F(UpdaterMachineTest, AnInstallTheInstallerWouldRefuseNeitherQuitsNorComesBack) {
    const QString outside = m_dir.filePath("Elsewhere/Wyndlark.app");
    ASSERT_EQ(makeApp(outside, "1"), "");
    const QString source = m_dir.filePath("source/Wyndlark.app");
    ASSERT_EQ(makeApp(source, "2"), "");
    ASSERT_EQ(publish(source, "2"), 0);
    // WYNDLARK_HOME is cleared so m_dir is outside the allowed folders. The guard restores it only
    // if it held a value.
    const QByteArray home = qgetenv("WYNDLARK_HOME");
    qunsetenv("WYNDLARK_HOME");
    const auto restoreHome = qScopeGuard([&] {
        if (!home.isEmpty()) {
            qputenv("WYNDLARK_HOME", home);
        }
    });
    int quitRequests = 0;
    platform::ApplicationEvents::shared().setTerminationHandler([&] { ++quitRequests; });

    const struct {
        const char* name;
        QString bundle;
        // Breaks the application once the update is staged for it.
        std::function<bool()> breakIt;
        QString why;
    } cases[] = {
        {"outside the folders updates may replace", outside, [] { return true; },
         outside + " lies outside the folders updates may replace"},
        {"an application in place that is not signed", m_app,
         [&] { return QDir(m_app + "/Contents/_CodeSignature").removeRecursively(); },
         "the application in place is not signed"},
    };
    // The updaters are kept past the loop because the first is checked again at the end.
    // unique_ptr keeps each at one address as the vector grows.
    std::vector<std::unique_ptr<AppUpdater>> updaters;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppUpdater& updater = *updaters.emplace_back(
            std::make_unique<AppUpdater>(*BundleInfo::read(c.bundle), c.bundle, true));
        ASSERT_EQ(checkOnce(updater),
                  (std::vector<UpdaterEvent>{UpdateReady{"2.0"}, UpdateCycleFinished{true}}));
        ASSERT_TRUE(c.breakIt());
        testkit::LogCapture log;
        // The refusal is decided before any quit: no quit, one error, nothing ready and no
        // installer record.
        EXPECT_FALSE(updater.installNow());
        EXPECT_EQ(quitRequests, 0) << "the application stays";
        EXPECT_EQ(log.errors(), QStringList{"updates: 2.0 was not installed: " + c.why});
        EXPECT_EQ(updater.readyVersion(), std::nullopt) << "it no longer waits";
        EXPECT_TRUE(installs().empty()) << "no installer ran";

        // The next refresh: nothing to install, nothing said.
        EXPECT_EQ(checkOnce(updater), std::vector<UpdaterEvent>{UpdateCycleFinished{false}});
        EXPECT_FALSE(updater.installNow());
        EXPECT_EQ(log.errors().size(), 1) << log.errors().join('\n').toStdString();
        EXPECT_EQ(quitRequests, 0);
    }

    // Another version is offered again, to the application still signed.
    ASSERT_EQ(makeApp(source, "3"), "");
    ASSERT_EQ(publish(source, "3"), 0);
    EXPECT_EQ(checkOnce(*updaters.front()),
              (std::vector<UpdaterEvent>{UpdateReady{"3.0"}, UpdateCycleFinished{true}}));
}

// The installer refused a version for this application once it had quit: no later launch from the
// same place is offered it again, while one from elsewhere is, and so is a newer version.
TEST_F(UpdaterMachineTest, AVersionRefusedAfterTheQuitIsNotOfferedThereAgain) {
    const QString changed = m_dir.filePath("u2-changed/Wyndlark.app");
    ASSERT_EQ(makeApp(changed, "2"), "");
    // The file added after signing makes the installer refuse this bundle.
    testkit::writeFile(changed + "/Contents/MacOS/added", "");
    const auto run = testkit::runProgram(
        installer(), {"--bundle", m_app, "--update", changed, "--pid", goneProcess()});
    ASSERT_EQ(run.status, 1) << run.err.toStdString();
    ASSERT_EQ(installs().size(), 1);
    ASSERT_TRUE(installs().back().value("outcome").toString().startsWith("refused: "));
    const QString update = m_dir.filePath("u2/Wyndlark.app");
    ASSERT_EQ(makeApp(update, "2"), "");
    // A good build 2 is now on the feed.
    ASSERT_EQ(publish(update, "2"), 0);

    // Inside the machine's Applications folder, so updates may replace it, but at another path
    // than m_app.
    const QString elsewhere = m_machine.root() + "/Applications/Other/Wyndlark.app";
    ASSERT_EQ(makeApp(elsewhere, "1"), "");
    const struct {
        const char* name;
        QString bundle;
        std::vector<UpdaterEvent> events;
    } cases[] = {
        {"the same place", m_app, {UpdateCycleFinished{false}}},
        {"another place", elsewhere, {UpdateReady{"2.0"}, UpdateCycleFinished{true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppUpdater updater(*BundleInfo::read(c.bundle), c.bundle, true);
        EXPECT_EQ(checkOnce(updater), c.events);
    }

    const QString newer = m_dir.filePath("u3/Wyndlark.app");
    ASSERT_EQ(makeApp(newer, "3"), "");
    ASSERT_EQ(publish(newer, "3"), 0);
    AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
    // A newer build is offered even at the place that refused 2.0.
    EXPECT_EQ(checkOnce(updater),
              (std::vector<UpdaterEvent>{UpdateReady{"3.0"}, UpdateCycleFinished{true}}));
}

// A record speaks only to the process the installer relaunched: the same pid in another boot, or
// started at another moment, is another process.
TEST_F(UpdaterMachineTest, AnInstallRecordSpeaksOnlyToTheProcessItRelaunched) {
    // This process's start time and the boot id let records match exactly this process.
    const auto self = platform::KernelProcess::read(QCoreApplication::applicationPid());
    ASSERT_TRUE(self.has_value());
    const QString boot = platform::KernelProcess::bootId();
    ASSERT_FALSE(boot.isEmpty());
    // The outcome "refused: why" is reported as reason "why" once its prefix is stripped.
    const QJsonObject refused{{"outcome", "refused: why"},
                              {"toVersion", "2.0"},
                              {"toBuild", "2"},
                              {"pid", QCoreApplication::applicationPid()}};
    const auto with = [&](const QString& bootId, qint64 ticks) {
        QJsonObject record = refused;
        record.insert("bootId", bootId);
        record.insert("startTicks", ticks);
        return record;
    };
    // The matching case uses this process's own start ticks; another case adds one to them.
    const auto ticks = static_cast<qint64>(self->startTicks);
    ASSERT_TRUE(QDir().mkpath(platform::UpdateFeed(m_machine.root()).folder()));
    const struct {
        const char* name;
        QJsonObject record;
        QStringList told;
    } cases[] = {
        {"a record without the start", refused, {}},
        {"another boot", with("0b2c", ticks), {}},
        {"another start", with(boot, ticks + 1), {}},
        {"this process", with(boot, ticks), {"2.0 | why"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the log with one compact record line.
        testkit::writeFile(platform::UpdateFeed(m_machine.root()).installLog(),
                           QJsonDocument(c.record).toJson(QJsonDocument::Compact) + "\n");
        RecordingDelegate delegate;
        platform::SoftwareUpdateController controller(
            {m_app, *BundleInfo::read(m_app),
             static_cast<pid_t>(QCoreApplication::applicationPid())},
            delegate);
        controller.startUpdater();
        // Expected as soon as startUpdater returns, before any events are processed.
        EXPECT_EQ(delegate.notInstalled, c.told);
        // The sweep it started off the main thread ends before the test does.
        EXPECT_TRUE(testkit::pumpUntil([] { return runtime::WorkerCount::waitForNone(0); }));
        QCoreApplication::processEvents();
    }
}

// An application that refused to quit is not waited for: the installer records that and leaves,
// so the quit the person asks for later brings nothing back, and no installer is left waiting.
TEST_F(UpdaterMachineTest, TheInstallerGivesUpOnAnApplicationThatDoesNotQuit) {
    const QString update = m_dir.filePath("u2/Wyndlark.app");
    ASSERT_EQ(makeApp(update, "2"), "");
    const QString outside = m_dir.filePath("Elsewhere/Wyndlark.app");
    ASSERT_EQ(makeApp(outside, "1"), "");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without WYNDLARK_HOME, m_dir is outside the allowed folders, so the outside bundle is
    // refused.
    environment.remove("WYNDLARK_HOME");
    // The installer fault set here makes the installer stop waiting for the application, as the
    // outcomes below show.
    m_machine.setFault("update-installer", QJsonDocument(QJsonObject{{"exitWait", 0}}).toJson());
    const struct {
        const char* name;
        QString bundle;
        QString outcome;
    } cases[] = {
        {"an install", m_app, "failed: the application did not quit"},
        {"a refusal", outside,
         "refused: " + outside +
             " lies outside the folders updates may replace; the application did not quit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto recorded = installs().size();
        // The probe runs, and its pid is handed to the installer, which does not wait for it.
        const qint64 running = launch(c.bundle);
        const auto run = testkit::runProgram(
            installer(),
            {"--bundle", c.bundle, "--update", update, "--pid", QString::number(running)}, {},
            environment);
        EXPECT_EQ(run.status, 1) << "it left by itself";
        ASSERT_EQ(installs().size(), recorded + 1);
        EXPECT_EQ(installs().back().value("outcome").toString(), c.outcome);
        // No pid field in the record means nothing was relaunched.
        EXPECT_FALSE(installs().back().contains("pid")) << "nothing relaunched";
        EXPECT_EQ(build(c.bundle), "1");
        EXPECT_TRUE(wholeAndValid(c.bundle));
        // The probe is ended only after the installer has left.
        ASSERT_EQ(::kill(static_cast<pid_t>(running), SIGTERM), 0);
    }
    // Only the two launched probes ever ran: no relaunch added a line.
    EXPECT_EQ(probeLines().size(), 2) << probeLines().join('\n').toStdString();
}

// Copies of an update and staged updates belong to the installer or the application that made
// them for as long as it runs; what a killed one left is removed at the next install or launch.
TEST_F(UpdaterMachineTest, WhatAKilledInstallerLeftGoesUnlessALiveOwnerHoldsIt) {
    // Each made elsewhere and moved into place whole: a running installer sweeps when it will.
    int made = 0;
    const auto placed = [&](const QString& path, const QString& app) {
        // Each leftover is built in its own "made-<n>" folder and renamed into place whole, so a
        // sweep never sees a half-made one.
        const QString work = m_dir.filePath(QString("made-%1").arg(++made));
        EXPECT_EQ(makeApp(work + app, "2"), "");
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        EXPECT_TRUE(QDir().rename(work, path)) << path.toStdString();
        return path;
    };
    const auto incoming = [&](const QString& pid) {
        // A copy beside the application named after the pid that made it; the copy itself is the
        // bundle.
        return placed(m_machine.root() + "/Applications/.Wyndlark.app.incoming-" + pid, "");
    };
    const auto stage = [&](const QString& name) {
        // A staged folder holding Wyndlark.app, named `name`.
        return placed(stagedFolder() + "/" + name, "/Wyndlark.app");
    };
    // A live installer, held until the process it waits for ends.
    QProcess waited;
    // The process the live installer waits on. It runs until killed below.
    waited.start("sleep", {"30"});
    ASSERT_TRUE(waited.waitForStarted());
    const QString heldStage = stage("by-an-installer");
    qint64 live = 0;
    // The live installer holds heldStage while it waits.
    ASSERT_TRUE(QProcess::startDetached(installer(),
                                        {"--bundle", m_app, "--update", heldStage + "/Wyndlark.app",
                                         "--pid", QString::number(waited.processId())},
                                        {}, &live));
    const auto stopInstaller = qScopeGuard([&] { ::kill(static_cast<pid_t>(live), SIGKILL); });
    // Waits until /proc shows the installer's own arguments, so the pid is known to belong to an
    // installer and not to a process still starting it.
    ASSERT_TRUE(testkit::pumpUntil([&] {
        QFile cmdline("/proc/" + QString::number(live) + "/cmdline");
        return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--pid");
    }));

    // Leftovers owned by: the live installer, an exited pid, a live pid that is not an installer,
    // this process, and a name of no process.
    const QString ofTheLiveInstaller = incoming(QString::number(live));
    const QString ofADeadInstaller = incoming(goneProcess());
    // The pid is alive, but it is no installer: the one that made the copy is gone.
    const QString ofAReusedPid = incoming(QString::number(waited.processId()));
    // This process's own staging name, so the sweep keeps it while the test runs.
    const QString ofThisProcess = stage(platform::UpdateLeftovers::stagingName());
    const QString ofNoOne = stage("0f4e-ab12");

    // The live installer may have swept before this, or after: either way the same is left.
    platform::UpdateLeftovers::sweep(m_app, stagedFolder(), installer());
    for (const QString& kept : {ofTheLiveInstaller, heldStage, ofThisProcess}) {
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    }
    for (const QString& gone : {ofADeadInstaller, ofAReusedPid, ofNoOne}) {
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
    }

    // The next launch: the framework starts.
    const QString atLaunch = incoming(goneProcess());
    {
        AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
        // Constructing the updater sweeps. The copy from an exited pid goes while the live
        // installer's things stay.
        EXPECT_TRUE(testkit::pumpUntil([&] { return !QFileInfo::exists(atLaunch); }));
    }
    EXPECT_TRUE(QFileInfo::exists(ofTheLiveInstaller));
    EXPECT_TRUE(QFileInfo::exists(heldStage));

    // The next install: the live installer ends first, as its application quit.
    waited.kill();
    ASSERT_TRUE(waited.waitForFinished());
    ASSERT_TRUE(testkit::pumpUntil([&] { return installs().size() == 1; }));
    // A new leftover from an exited pid, for the next install to sweep.
    const QString atInstall = incoming(goneProcess());
    ASSERT_EQ(makeApp(m_dir.filePath("u3/Wyndlark.app"), "3"), "");
    const auto run = testkit::runProgram(
        installer(),
        {"--bundle", m_app, "--update", m_dir.filePath("u3/Wyndlark.app"), "--pid", goneProcess()});
    // The install of build 3 sweeps it, leaving only the application beside itself and only this
    // process's staged folder.
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(build(m_app), "3");
    EXPECT_EQ(besideTheApp(), QStringList{"Wyndlark.app"});
    EXPECT_EQ(staged(), QStringList{QFileInfo(ofThisProcess).fileName()})
        << "this process still runs";
}

TEST_F(UpdaterMachineTest, ASecondInstallerWaitsForTheFirst) {
    ASSERT_EQ(makeApp(m_dir.filePath("u2/Wyndlark.app"), "2"), "");
    ASSERT_EQ(makeApp(m_dir.filePath("u3/Wyndlark.app"), "3"), "");
    const QString running = QString::number(launch());
    qint64 first = 0;
    // The first installer waits on the running probe.
    ASSERT_TRUE(QProcess::startDetached(
        installer(),
        {"--bundle", m_app, "--update", m_dir.filePath("u2/Wyndlark.app"), "--pid", running}, {},
        &first));
    // 300 ms for the first installer to start before the second one begins.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    QProcess second;
    second.start(installer(), {"--bundle", m_app, "--update", m_dir.filePath("u3/Wyndlark.app"),
                               "--pid", running});
    // The second waits as well, and neither records anything while the probe runs.
    EXPECT_FALSE(second.waitForFinished(500)) << "it waits";
    EXPECT_TRUE(installs().empty());

    // One quit releases both. The records show the first installed 2 and the second went from 2 to
    // 3.
    ASSERT_EQ(::kill(running.toInt(), SIGTERM), 0);
    ASSERT_TRUE(second.waitForFinished(20000));
    ASSERT_EQ(installs().size(), 2);
    EXPECT_EQ(installs()[0].value("toBuild"), "2");
    EXPECT_EQ(installs()[1].value("fromBuild"), "2") << "the second took over the first's bundle";
    EXPECT_EQ(installs()[1].value("toBuild"), "3");
    EXPECT_EQ(build(m_app), "3");
    EXPECT_TRUE(wholeAndValid(m_app));
}

TEST_F(UpdaterMachineTest, AnInstallerKilledAtAnyStepLeavesOneWholeBundle) {
    const struct {
        const char* step;
        const char* build;
    } cases[] = {{"locked", "1"},  {"exited", "1"},  {"copied", "1"},
                 {"swapped", "2"}, {"removed", "2"}, {"relaunched", "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // Each case starts again from a build-1 application.
        ASSERT_EQ(makeApp(m_app, "1"), "");
        const QString update = m_dir.filePath(QString("u-%1/Wyndlark.app").arg(c.step));
        ASSERT_EQ(makeApp(update, "2"), "");
        // The fault names the step at which the installer is killed.
        m_machine.setFault("update-installer",
                           QJsonDocument(QJsonObject{{"killAt", c.step}}).toJson());
        QProcess gone;
        gone.start("true");
        const qint64 exited = gone.processId();
        ASSERT_TRUE(gone.waitForFinished());
        const auto run = testkit::runProgram(
            installer(), {"--bundle", m_app, "--update", update, "--pid", QString::number(exited)});
        // A status of -1 is how the test reads a killed installer.
        EXPECT_EQ(run.status, -1) << "killed";
        EXPECT_EQ(build(m_app), c.build);
        EXPECT_TRUE(wholeAndValid(m_app));
        // A killed installer writes no record, at any step.
        EXPECT_TRUE(installs().empty());
    }
}

TEST_F(UpdaterMachineTest, TheInstallerReplacesOnlyBundlesWhereUpdatesBelong) {
    const QString outside = m_dir.filePath("Wyndlark.app");
    ASSERT_EQ(makeApp(outside, "1"), "");
    const QString link = m_machine.root() + "/Applications/Linked.app";
    // A link inside the Applications folder leading to the bundle outside it.
    ASSERT_TRUE(QFile::link(outside, link));
    const QString update = m_dir.filePath("u2/Wyndlark.app");
    ASSERT_EQ(makeApp(update, "2"), "");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without WYNDLARK_HOME, neither the bundle outside nor the link to it is replaced.
    environment.remove("WYNDLARK_HOME");
    for (const QString& bundle : {outside, link}) {
        const auto run = testkit::runProgram(
            installer(), {"--bundle", bundle, "--update", update, "--pid", goneProcess()}, {},
            environment);
        EXPECT_EQ(run.status, 1) << bundle.toStdString();
        EXPECT_EQ(build(outside), "1");
    }
    // Two refusals, the second for the link.
    ASSERT_EQ(installs().size(), 2);
    EXPECT_TRUE(installs()[1].value("outcome").toString().startsWith("refused: "))
        << installs()[1].value("outcome").toString().toStdString();

    // Setting WYNDLARK_HOME to m_dir makes the outside bundle a place updates may replace.
    environment.insert("WYNDLARK_HOME", m_dir.path());
    // The link now leads where updates belong; it is still never followed.
    const auto throughTheLink = testkit::runProgram(
        installer(), {"--bundle", link, "--update", update, "--pid", "999999999"}, {}, environment);
    EXPECT_EQ(throughTheLink.status, 1);
    // Nothing there is relaunched either: the outcome says so after the reason.
    EXPECT_TRUE(installs().back().value("outcome").toString().startsWith(
        "refused: " + link + " is not an application bundle;"))
        << installs().back().value("outcome").toString().toStdString();
    EXPECT_EQ(build(outside), "1");
    // The link is still a link, and its target is untouched.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    const auto allowed = testkit::runProgram(
        installer(), {"--bundle", outside, "--update", update, "--pid", "999999999"}, {},
        environment);
    // The same bundle, named directly, is now installed.
    EXPECT_EQ(allowed.status, 0) << allowed.err.toStdString();
    EXPECT_EQ(build(outside), "2") << "inside WYNDLARK_HOME";
}

} // namespace
} // namespace wyndlark
