#include "app/shell/updates/AppUpdater.h"
#include "platform/ApplicationEvents.h"
#include "platform/BundleInfo.h"
#include "platform/SimState.h"
#include "platform/SoftwareUpdateController.h"
#include "platform/StaticCode.h"
#include "platform/UpdateFeed.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ProgramRun.h"
#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::BundleInfo;

const QString kIdentifier = QStringLiteral("app.wyndlark.Wyndlark");
const QString kTeam = QStringLiteral("WYNDLARK01");
const QString kKey = QStringLiteral("publisher key");

// Small signed bundles whose executable is the update probe, published to the machine's feed and
// installed by the installer stand-in.
class UpdaterMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_machine.error().isEmpty());
        m_app = m_machine.root() + "/Applications/Wyndlark.app";
        ASSERT_EQ(makeApp(m_app, "1"), "");
        qputenv("WYNDLARK_PROBE_LOG", QFile::encodeName(m_dir.filePath("probe.log")));
        qputenv("WYNDLARK_PROBE_MARK", "same environment");
    }
    void TearDown() override {
        // Every probe a test or a relaunch started.
        for (const QString& line : probeLines()) {
            ::kill(line.section(u' ', 1, 1).toInt(), SIGKILL);
        }
        qunsetenv("WYNDLARK_PROBE_LOG");
        qunsetenv("WYNDLARK_PROBE_MARK");
        platform::ApplicationEvents::shared().setTerminationHandler({});
    }

    // A bundle of build `build` configured for updates, signed by `team` as `identifier`.
    static QString makeApp(const QString& bundle, const QString& build, const QString& team = kTeam,
                           const QString& identifier = kIdentifier) {
        if (QString error = testkit::makeBundle(
                bundle, QCoreApplication::applicationDirPath() + "/wyndlark-update-probe",
                identifier, "Wyndlark");
            !error.isEmpty()) {
            return error;
        }
        return testkit::configureForUpdates(bundle, build + ".0", build, kKey,
                                            testkit::developerIdentity(team), identifier);
    }

    int publish(const QString& bundle, const QString& build, const QString& key = kKey) {
        QString output;
        const int status = m_machine.sim({"update", "publish", "--from", bundle, "--version",
                                          build + ".0", "--build", build, "--key", key},
                                         &output);
        EXPECT_EQ(status, 0) << output.toStdString();
        return status;
    }

    [[nodiscard]] QString build(const QString& bundle) const {
        const auto info = BundleInfo::read(bundle);
        return info ? BundleInfo::string(*info, "CFBundleVersion") : QString();
    }
    [[nodiscard]] static bool wholeAndValid(const QString& bundle) {
        const auto code = platform::StaticCode::create(bundle);
        return code && code->checkValidity().status == 0;
    }
    [[nodiscard]] QStringList staged() const {
        return QDir(platform::UpdateFeed(m_machine.root()).folder() + "/staged")
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    [[nodiscard]] std::vector<QJsonObject> installs() const {
        QFile log(platform::UpdateFeed(m_machine.root()).installLog());
        std::vector<QJsonObject> lines;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : log.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    lines.push_back(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return lines;
    }
    // "<build> <pid> <mark>" for every probe that started.
    [[nodiscard]] QStringList probeLines() const {
        QFile log(m_dir.filePath("probe.log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Starts the application from its bundle and waits until it runs.
    qint64 launch() {
        qint64 pid = 0;
        EXPECT_TRUE(QProcess::startDetached(m_app + "/Contents/MacOS/Wyndlark", {}, {}, &pid));
        EXPECT_TRUE(testkit::pumpUntil(
            [&] { return probeLines().join(u'\n').contains(" " + QString::number(pid) + " "); }));
        return pid;
    }
    [[nodiscard]] QString installer() const {
        return m_machine.path(platform::SoftwareUpdateController::kInstallerPath);
    }

    QTemporaryDir m_dir;
    testkit::SimulatedMachine m_machine;
    QString m_app;
};

// Runs one check cycle of an updater over the test bundle and gives the events it reported.
std::vector<UpdaterEvent> checkOnce(AppUpdater& updater,
                                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::vector<UpdaterEvent> events;
    updater.setEvents([&](const UpdaterEvent& event) { events.push_back(event); });
    updater.checkInBackground();
    testkit::pumpUntil([&] { return !events.empty() && events.back().is<UpdateCycleFinished>(); },
                       limit);
    updater.setEvents({});
    return events;
}

TEST_F(UpdaterMachineTest, APublishedBuildIsDownloadedCheckedAndReady) {
    testkit::LogCapture log;
    AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
    ASSERT_TRUE(updater.isAvailable());
    EXPECT_EQ(checkOnce(updater), std::vector<UpdaterEvent>{UpdateCycleFinished{false}})
        << "nothing published yet";

    ASSERT_EQ(publish(m_app, "2"), 0);
    EXPECT_EQ(checkOnce(updater),
              (std::vector<UpdaterEvent>{UpdateReady{"2.0"}, UpdateCycleFinished{true}}));
    EXPECT_EQ(updater.readyVersion(), "2.0");
    ASSERT_EQ(staged().size(), 1);
    const QString stagedApp = platform::UpdateFeed(m_machine.root()).folder() + "/staged/" +
                              staged().front() + "/Wyndlark.app";
    EXPECT_EQ(build(stagedApp), "2");
    EXPECT_TRUE(wholeAndValid(stagedApp));
    EXPECT_TRUE(log.infos().contains("updates: UpdateKit is running"));
    EXPECT_TRUE(log.infos().contains("updates: 2.0 is downloaded and waits for its moment"));
}

TEST_F(UpdaterMachineTest, AnUpdateThatFailsItsChecksStagesNothing) {
    const QString elsewhere = m_dir.filePath("Other/Wyndlark.app");
    const struct {
        const char* name;
        std::function<void()> publishIt;
    } cases[] = {
        {"signed with another key", [&] { publish(m_app, "2", "another key"); }},
        {"another team",
         [&] {
             ASSERT_EQ(makeApp(elsewhere, "2", "OTHERTEAM1"), "");
             publish(elsewhere, "2");
         }},
        {"another identifier",
         [&] {
             ASSERT_EQ(makeApp(elsewhere, "2", kTeam, "app.example.Other"), "");
             publish(elsewhere, "2");
         }},
        {"an older build", [&] { publish(m_app, "0"); }},
        {"an archive outside the feed's folder",
         [&] {
             publish(m_app, "2");
             const platform::SimState updates(platform::UpdateFeed::kConcern, m_machine.root());
             ASSERT_TRUE(updates
                             .update(platform::UpdateFeed::kFeedDocument,
                                     [](QJsonObject& feed) {
                                         QJsonArray items = feed.value("items").toArray();
                                         QJsonObject item = items.at(0).toObject();
                                         item.insert("archive",
                                                     "../archives/" +
                                                         item.value("archive").toString());
                                         feed.insert("items", QJsonArray{item});
                                         return true;
                                     })
                             .has_value());
         }},
        {"an unreadable feed",
         [&] {
             publish(m_app, "2");
             EXPECT_EQ(m_machine.sim({"update", "fault", "feed-unreadable"}), 0);
         }},
        {"a failing download",
         [&] {
             publish(m_app, "2");
             EXPECT_EQ(m_machine.sim({"update", "fault", "download-fails"}), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(platform::UpdateFeed(m_machine.root()).folder() + "/feed.json");
        ASSERT_EQ(m_machine.sim({"update", "fault", "clear"}), 0);
        c.publishIt();
        AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
        EXPECT_EQ(checkOnce(updater), std::vector<UpdaterEvent>{UpdateCycleFinished{false}});
        EXPECT_EQ(updater.readyVersion(), std::nullopt);
        EXPECT_FALSE(updater.installNow());
        EXPECT_TRUE(staged().isEmpty()) << staged().join(' ').toStdString();
    }
}

TEST_F(UpdaterMachineTest, AHangingCheckHoldsBackTheNextOne) {
    ASSERT_EQ(publish(m_app, "2"), 0);
    ASSERT_EQ(m_machine.sim({"update", "fault", "hang"}), 0);
    AppUpdater updater(*BundleInfo::read(m_app), m_app, true);
    EXPECT_TRUE(checkOnce(updater, std::chrono::milliseconds(500)).empty());
    ASSERT_EQ(m_machine.sim({"update", "fault", "clear"}), 0);
    EXPECT_TRUE(checkOnce(updater, std::chrono::milliseconds(500)).empty())
        << "no check starts while one is under way";
}

TEST_F(UpdaterMachineTest, AnUnconfiguredOrUnstartedUpdaterNeverRuns) {
    auto info = *BundleInfo::read(m_app);
    EXPECT_FALSE(AppUpdater(info, m_app, false).isAvailable());
    info.insert_or_assign(platform::SoftwareUpdateController::kPublicKeyKey, "");
    AppUpdater unconfigured(info, m_app, true);
    EXPECT_FALSE(unconfigured.isAvailable());
    ASSERT_EQ(publish(m_app, "2"), 0);
    EXPECT_TRUE(checkOnce(unconfigured, std::chrono::milliseconds(300)).empty());
    EXPECT_FALSE(unconfigured.installNow());
}

// The framework with the running application's pid: the probe started from the bundle.
class RecordingDelegate final : public platform::SoftwareUpdaterDelegate {
public:
    bool willInstallUpdateOnQuit(const platform::UpdateItem&,
                                 std::function<void()> installImmediately) override {
        install = std::move(installImmediately);
        return true;
    }
    void didFinishUpdateCycle(const std::optional<QString>& error) override {
        cycles.push_back(error);
    }
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    void willHandleShowingUpdate(const platform::UpdateItem&, bool) override {}
    void didReceiveUserAttention() override {}
    void willFinishUpdateSession() override {}

    std::function<void()> install;
    std::vector<std::optional<QString>> cycles;
};

TEST_F(UpdaterMachineTest, TheInstallerWaitsForTheApplicationThenSwapsAndRelaunches) {
    ASSERT_EQ(publish(m_app, "2"), 0);
    const qint64 running = launch();
    RecordingDelegate delegate;
    platform::SoftwareUpdateController controller(
        {m_app, *BundleInfo::read(m_app), static_cast<pid_t>(running)}, delegate);
    controller.setAutomaticallyDownloadsUpdates(true);
    controller.startUpdater();
    controller.checkForUpdatesInBackground();
    ASSERT_TRUE(testkit::pumpUntil([&] { return !delegate.cycles.empty(); }));
    ASSERT_TRUE(delegate.install);

    int quitRequests = 0;
    platform::ApplicationEvents::shared().setTerminationHandler([&] { ++quitRequests; });
    delegate.install();
    EXPECT_EQ(quitRequests, 1) << "the application is asked to quit";
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(build(m_app), "1") << "nothing changes while the application runs";
    EXPECT_TRUE(installs().empty());

    ASSERT_EQ(::kill(static_cast<pid_t>(running), SIGTERM), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return installs().size() == 1; }));
    const QJsonObject installed = installs().front();
    EXPECT_EQ(installed.value("outcome"), "installed");
    EXPECT_EQ(installed.value("fromBuild"), "1");
    EXPECT_EQ(installed.value("toBuild"), "2");
    EXPECT_EQ(build(m_app), "2");
    EXPECT_TRUE(wholeAndValid(m_app));
    const QString relaunched =
        "2 " + QString::number(installed.value("pid").toInteger()) + " same environment";
    EXPECT_TRUE(testkit::pumpUntil([&] { return probeLines().contains(relaunched); }))
        << probeLines().join('\n').toStdString();
    EXPECT_EQ(QDir(m_machine.root() + "/Applications")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Wyndlark.app"})
        << "the old bundle is gone";
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(UpdaterMachineTest, ASecondInstallerWaitsForTheFirst) {
    ASSERT_EQ(makeApp(m_dir.filePath("u2/Wyndlark.app"), "2"), "");
    ASSERT_EQ(makeApp(m_dir.filePath("u3/Wyndlark.app"), "3"), "");
    const QString running = QString::number(launch());
    qint64 first = 0;
    ASSERT_TRUE(QProcess::startDetached(
        installer(),
        {"--bundle", m_app, "--update", m_dir.filePath("u2/Wyndlark.app"), "--pid", running}, {},
        &first));
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    QProcess second;
    second.start(installer(), {"--bundle", m_app, "--update", m_dir.filePath("u3/Wyndlark.app"),
                               "--pid", running});
    EXPECT_FALSE(second.waitForFinished(500)) << "it waits";
    EXPECT_TRUE(installs().empty());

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
        ASSERT_EQ(makeApp(m_app, "1"), "");
        const QString update = m_dir.filePath(QString("u-%1/Wyndlark.app").arg(c.step));
        ASSERT_EQ(makeApp(update, "2"), "");
        m_machine.setFault("update-installer",
                           QJsonDocument(QJsonObject{{"killAt", c.step}}).toJson());
        QProcess gone;
        gone.start("true");
        const qint64 exited = gone.processId();
        ASSERT_TRUE(gone.waitForFinished());
        const auto run = testkit::runProgram(
            installer(), {"--bundle", m_app, "--update", update, "--pid", QString::number(exited)});
        EXPECT_EQ(run.status, -1) << "killed";
        EXPECT_EQ(build(m_app), c.build);
        EXPECT_TRUE(wholeAndValid(m_app));
        EXPECT_TRUE(installs().empty());
    }
}

TEST_F(UpdaterMachineTest, TheInstallerReplacesOnlyBundlesWhereUpdatesBelong) {
    const QString outside = m_dir.filePath("Wyndlark.app");
    ASSERT_EQ(makeApp(outside, "1"), "");
    const QString link = m_machine.root() + "/Applications/Linked.app";
    ASSERT_TRUE(QFile::link(outside, link));
    const QString update = m_dir.filePath("u2/Wyndlark.app");
    ASSERT_EQ(makeApp(update, "2"), "");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("WYNDLARK_HOME");
    for (const QString& bundle : {outside, link}) {
        const auto run = testkit::runProgram(
            installer(), {"--bundle", bundle, "--update", update, "--pid", "1"}, {}, environment);
        EXPECT_EQ(run.status, 1) << bundle.toStdString();
        EXPECT_EQ(build(outside), "1");
    }
    ASSERT_EQ(installs().size(), 2);
    EXPECT_TRUE(installs()[1].value("outcome").toString().startsWith("refused: "))
        << installs()[1].value("outcome").toString().toStdString();

    environment.insert("WYNDLARK_HOME", m_dir.path());
    const auto allowed = testkit::runProgram(
        installer(), {"--bundle", outside, "--update", update, "--pid", "999999999"}, {},
        environment);
    EXPECT_EQ(allowed.status, 0) << allowed.err.toStdString();
    EXPECT_EQ(build(outside), "2") << "inside WYNDLARK_HOME";
}

} // namespace
} // namespace wyndlark
