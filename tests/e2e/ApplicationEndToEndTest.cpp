#include "ApplicationRun.h"
#include "HarnessRun.h"
#include "UpdatableCopy.h"
#include "platform/UpdateFeed.h"
#include "platform/UserDefaults.h"
#include "runtime/Text.h"
#include "runtime/posix/UniqueFd.h"
#include "support/Files.h"
#include "support/SignedBundle.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using testkit::ApplicationRun;

// Whether each of `lines` is in `log`, each after the one before it.
bool inOrder(const QString& log, const QStringList& lines) {
    qsizetype from = 0;
    for (const QString& line : lines) {
        from = log.indexOf(line, from);
        if (from < 0) {
            return false;
        }
    }
    return true;
}

// The application itself on a machine whose launchd runs the helper daemon.
class ApplicationEndToEndTest : public testkit::HarnessMachineTest {
protected:
    std::unique_ptr<ApplicationRun>
    launch(const QString& bundle = QString::fromUtf8(build::kBuildBundle)) {
        auto run = std::make_unique<ApplicationRun>(m_machine, m_home.path(), m_state, bundle);
        EXPECT_TRUE(run->waitForLog("launched, version 1.0.0 (1)")) << run->log().toStdString();
        return run;
    }
    // A session started by a run that was then killed; its end time.
    runtime::WallTime sessionLeftByAKilledRun(int seconds = 600) {
        auto run = harness();
        const QString start = "start " + QString::number(seconds);
        run->send(start.toUtf8());
        EXPECT_TRUE(run->waitFor("done: " + start)) << run->output().toStdString();
        run->killHard();
        const auto session = Store(m_paths).loadSession();
        EXPECT_TRUE(session && *session) << run->output().toStdString();
        return session && *session ? (*session)->endsAt : runtime::WallTime();
    }
    [[nodiscard]] bool clean() const {
        return show().contains("\nSleepDisabled 0\n") && journal() == RuntimeState::clean() &&
               !sessionFileExists();
    }
    // A copy of the application that updates itself, with an update published for it.
    void prepareUpdate() {
        QString error;
        m_updatable = testkit::publishedUpdatableCopy(m_machine, m_state, error);
        ASSERT_FALSE(m_updatable.isEmpty()) << error.toStdString();
    }
    // Holds a start back for the update, as the views do: its duration and when it was asked
    // for, in seconds from 2001-01-01.
    static void holdStart(int seconds) {
        const qint64 now = QDateTime::currentSecsSinceEpoch() - 978307200;
        ASSERT_TRUE(platform::UserDefaults::standard().set(
            "pendingStartIntent",
            QJsonDocument(QJsonObject{{"duration", seconds}, {"requestedAt", now}}).toJson()));
    }
    // The installer's record of the install, once there is one.
    [[nodiscard]] QJsonObject installRecord() const {
        QJsonObject installed;
        (void)testkit::pumpUntil(
            [&] {
                QFile log(platform::UpdateFeed(m_machine.root()).installLog());
                installed = log.open(QIODevice::ReadOnly)
                                ? QJsonDocument::fromJson(log.readAll()).object()
                                : QJsonObject();
                return !installed.isEmpty();
            },
            testkit::kStateLimit);
        return installed;
    }

    QString m_updatable;
    // The second copy quit before it reconciled anything, and the first runs on with its session.
    void expectGaveWay(const ApplicationRun& second, const ApplicationRun& first) const {
        EXPECT_TRUE(second.log().contains("another copy of Wyndlark is running; this one quits"))
            << second.log().toStdString();
        EXPECT_FALSE(second.log().contains("reconcile: ")) << second.log().toStdString();
        EXPECT_TRUE(first.isRunning());
        QString shown;
        EXPECT_TRUE(showHolds({"SleepDisabled 1"}, shown)) << shown.toStdString();
        EXPECT_TRUE(sessionFileExists());
    }
};

// A session left by a killed run resumes at launch and stays; a termination signal quits through
// the end, which puts everything back.
TEST_F(ApplicationEndToEndTest, ASessionLeftByAKilledRunResumesAndASignalQuitsThroughTheEnd) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        const runtime::WallTime endsAt = sessionLeftByAKilledRun();
        auto run = launch();
        ASSERT_TRUE(run->waitForLog("reconcile: session valid until " + text::iso8601(endsAt)))
            << run->log().toStdString();
        // The objects are built first, the composition root's start-up snapshot last among them;
        // then the launch logs its line and reconciles.
        EXPECT_TRUE(inOrder(run->log(), {"startup lid state", "startup thermal state",
                                         "launched, version 1.0.0 (1)", "reconcile: "}))
            << run->log().toStdString();
        QString shown;
        EXPECT_TRUE(showHolds({"SleepDisabled 1"}, shown)) << shown.toStdString();
        EXPECT_TRUE(sessionFileExists());

        run->signal(number);
        EXPECT_EQ(run->waitForExit(), 0) << run->log().toStdString();
        EXPECT_TRUE(clean()) << show().toStdString();
        EXPECT_TRUE(run->log().contains("notify: Session ended")) << run->log().toStdString();
    }
}

// A second copy quits before it changes anything, and the first keeps its session; a killed copy
// keeps no later one out.
TEST_F(ApplicationEndToEndTest, ASecondCopyQuitsAndLeavesTheFirstItsSession) {
    const QString resumed =
        "reconcile: session valid until " + text::iso8601(sessionLeftByAKilledRun());
    auto first = launch();
    ASSERT_TRUE(first->waitForLog(resumed)) << first->log().toStdString();

    ApplicationRun second(m_machine, m_home.path(), m_state);
    EXPECT_EQ(second.waitForExit(testkit::kStateLimit), 0) << second.log().toStdString();
    expectGaveWay(second, *first);

    first->signal(SIGKILL);
    ASSERT_TRUE(first->waitForExit().has_value());
    auto next = launch();
    ASSERT_TRUE(next->waitForLog(resumed)) << next->log().toStdString();
    next->signal(SIGTERM);
    EXPECT_EQ(next->waitForExit(), 0) << next->log().toStdString();
    EXPECT_EQ(next->log().count("notify: Session ended"), 1) << next->log().toStdString();
    EXPECT_TRUE(clean()) << show().toStdString();
}

// A folder at `path` that cannot be moved aside: immutable under root, which ignores permissions,
// else in a state folder without write permission (which only a copy that already runs can bear).
// Whether it could be made so.
struct Unmovable {
    Unmovable(const QString& state, const QString& path)
        : m_state(QFile::encodeName(state))
        , m_path(QFile::encodeName(path)) {}
    ~Unmovable() { allow(); }
    Unmovable(const Unmovable&) = delete;
    Unmovable& operator=(const Unmovable&) = delete;

    [[nodiscard]] bool make() const {
        if (::mkdir(m_path.constData(), 0700) != 0) {
            return false;
        }
        return root() ? QProcess::execute("chattr", {"+i", QFile::decodeName(m_path)}) == 0
                      : ::chmod(m_state.constData(), 0500) == 0;
    }
    void allow() const {
        if (root()) {
            QProcess::execute("chattr", {"-i", QFile::decodeName(m_path)});
        } else {
            ::chmod(m_state.constData(), 0700);
        }
    }
    // Allowed, and gone from the name.
    void remove() const {
        allow();
        ::rmdir(m_path.constData());
    }
    static bool root() { return ::geteuid() == 0; }

private:
    QByteArray m_state;
    QByteArray m_path;
};

// Whatever happens to the single-copy lock's file while a copy runs, a later copy finds the first
// in the process table: it quits before it reconciles, and the first keeps its session. The lock
// is the cheap first answer; a later copy that has one still looks at the table.
TEST_F(ApplicationEndToEndTest,
       WhateverHappensToTheLockASecondCopyQuitsAndLeavesTheFirstItsSession) {
    const QString lock = m_state + "/.application.lock";
    const QByteArray encodedLock = QFile::encodeName(lock);
    struct Shape {
        const char* name;
        // Before the first copy launches; false when this machine cannot make the shape.
        std::function<bool(Unmovable&)> before;
        // While the first copy runs; false when this machine cannot make the shape.
        std::function<bool(Unmovable&)> during;
        // Whether the second copy can have a lock of its own.
        bool secondLocks;
    };
    const auto nothing = [](Unmovable&) { return true; };
    const std::vector<Shape> shapes = {
        {"the lock file removed", nothing,
         [&](Unmovable&) { return ::unlink(encodedLock.constData()) == 0; }, true},
        {"the lock file moved away and an unmovable folder at its name", nothing,
         [&](Unmovable& blocked) {
             return ::rename(encodedLock.constData(),
                             QFile::encodeName(m_state + "/held.lock").constData()) == 0 &&
                    blocked.make();
         },
         false},
        // Only root can keep a folder from being moved without keeping the first copy from
        // writing its state.
        {"the first copy ran without a lock, and the name is free again",
         [](Unmovable& blocked) { return Unmovable::root() && blocked.make(); },
         [](Unmovable& blocked) {
             blocked.remove();
             return true;
         },
         true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const QString resumed =
            "reconcile: session valid until " + text::iso8601(sessionLeftByAKilledRun());
        ASSERT_TRUE(QDir().mkpath(m_state));
        Unmovable blocked(m_state, lock);
        if (!shape.before(blocked)) {
            std::cout << "skipped (this machine cannot make it): " << shape.name << "\n";
            blocked.remove();
            continue;
        }
        auto first = launch();
        ASSERT_TRUE(first->waitForLog(resumed)) << first->log().toStdString();
        if (!shape.during(blocked)) {
            std::cout << "skipped (this machine cannot make it): " << shape.name << "\n";
            first->signal(SIGKILL);
            ASSERT_TRUE(first->waitForExit().has_value());
            blocked.remove();
            continue;
        }

        ApplicationRun second(m_machine, m_home.path(), m_state);
        const auto exited = second.waitForExit(testkit::kStateLimit);
        blocked.allow();
        EXPECT_EQ(exited, 0) << second.log().toStdString();
        EXPECT_EQ(second.log().contains("one copy: no lock"), !shape.secondLocks)
            << second.log().toStdString();
        expectGaveWay(second, *first);

        first->signal(SIGTERM);
        EXPECT_EQ(first->waitForExit(), 0) << first->log().toStdString();
        EXPECT_TRUE(clean()) << show().toStdString();
        blocked.remove();
        QFile::remove(m_state + "/held.lock");
    }
}

// Copies launched together, and one a little later, leave exactly one running, whatever stands at
// the lock's name: the others quit before they reconcile, none later than its patience allows.
// Their lines share one log file, so they are counted there.
TEST_F(ApplicationEndToEndTest, OfCopiesLaunchedTogetherExactlyOneRuns) {
    const QByteArray lock = QFile::encodeName(m_state + "/.application.lock");
    struct Shape {
        const char* name;
        std::function<void()> put;
        // Launches of the shape, each a new chance for the copies to race.
        int rounds;
    };
    const std::vector<Shape> shapes = {
        {"the lock file of a killed run", [] {}, 1},
        {"a FIFO at the lock's name",
         [&] {
             ::unlink(lock.constData());
             ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0);
         },
         3},
    };
    for (const Shape& shape : shapes) {
        for (int round = 1; round <= shape.rounds; ++round) {
            SCOPED_TRACE(std::string(shape.name) + ", round " + std::to_string(round));
            const QString resumed =
                "reconcile: session valid until " + text::iso8601(sessionLeftByAKilledRun());
            ASSERT_TRUE(QDir().mkpath(m_state));
            shape.put();

            std::vector<std::unique_ptr<ApplicationRun>> copies;
            copies.push_back(std::make_unique<ApplicationRun>(m_machine, m_home.path(), m_state));
            copies.push_back(std::make_unique<ApplicationRun>(m_machine, m_home.path(), m_state));
            (void)testkit::pumpUntil([] { return false; }, 1s);
            copies.push_back(std::make_unique<ApplicationRun>(m_machine, m_home.path(), m_state));
            const auto running = [&] {
                return std::count_if(copies.begin(), copies.end(),
                                     [](const auto& copy) { return copy->isRunning(); });
            };
            // Each quits within its patience of 10 s after its start, which a loaded machine slows.
            EXPECT_TRUE(testkit::pumpUntil([&] { return running() <= 1; }, testkit::kStateLimit));
            // The one that runs resumes the session, in its own time on a loaded machine.
            EXPECT_TRUE(testkit::pumpUntil([&] { return copies.front()->log().contains(resumed); },
                                           testkit::kStateLimit));
            (void)testkit::pumpUntil([] { return false; }, 2s);
            const QString log = copies.front()->log();
            ASSERT_EQ(running(), 1) << log.toStdString();
            for (const auto& copy : copies) {
                if (!copy->isRunning()) {
                    EXPECT_EQ(copy->waitForExit(), 0);
                }
            }
            EXPECT_EQ(log.count("launched, version "), 1) << log.toStdString();
            EXPECT_EQ(log.count(resumed), 1) << log.toStdString();
            EXPECT_EQ(log.count("another copy of Wyndlark is running; this one quits"), 2)
                << log.toStdString();
            EXPECT_FALSE(log.contains("one copy: no lock")) << log.toStdString();
            QString shown;
            EXPECT_TRUE(showHolds({"SleepDisabled 1"}, shown)) << shown.toStdString();

            for (const auto& copy : copies) {
                if (copy->isRunning()) {
                    copy->signal(SIGTERM);
                    EXPECT_EQ(copy->waitForExit(), 0) << copy->log().toStdString();
                }
            }
            EXPECT_TRUE(clean()) << show().toStdString();
        }
    }
}

// Killed with the lid closed: the launch keeps the lid-close actions until the lid opens.
TEST_F(ApplicationEndToEndTest, KilledWithTheLidClosedTheLidCloseActionsStayUntilItOpens) {
    sim({"audio", "add", "spk", "--volume", "0.6"});
    sim({"audio", "default", "spk"});
    auto killed = harness();
    killed->send("start 600");
    ASSERT_TRUE(killed->waitFor("done: start 600")) << killed->output().toStdString();
    sim({"lid", "close"});
    const QStringList dark = {"display 1 built-in brightness 0 asleep",
                              "audio spk volume 0.6 muted"};
    QString shown;
    ASSERT_TRUE(showHolds(dark, shown)) << shown.toStdString();
    killed->killHard();

    auto run = launch();
    ASSERT_TRUE(run->waitForLog("reconcile: lid closed, keeping lid-close actions"))
        << run->log().toStdString();
    EXPECT_TRUE(showHolds(dark, shown)) << shown.toStdString();
    sim({"lid", "open"});
    EXPECT_TRUE(showHolds(
        {"display 1 built-in brightness 0.8 awake", "audio spk volume 0.6 unmuted"}, shown))
        << shown.toStdString() << run->log().toStdString();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(), 0) << run->log().toStdString();
    EXPECT_TRUE(clean()) << show().toStdString();
}

// A session that expired while nothing ran is ended at launch.
TEST_F(ApplicationEndToEndTest, AnExpiredSessionIsRestoredAtLaunch) {
    (void)sessionLeftByAKilledRun();
    expireSession();
    auto run = launch();
    ASSERT_TRUE(run->waitForLog("reconcile: session expired, restoring"))
        << run->log().toStdString();
    ASSERT_TRUE(testkit::pumpUntil([&] { return clean(); }, testkit::kStateLimit))
        << show().toStdString();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(), 0);
}

// While another process holds the recovery lock, a quit is deferred and the application stays;
// a second request meanwhile starts no second end. Once the lock is free a quit ends it.
TEST_F(ApplicationEndToEndTest, AQuitWhileTheLockIsHeldIsDeferredAndTheNextOneQuits) {
    auto run = launch();
    ASSERT_TRUE(run->waitForLog("reconcile: no session")) << run->log().toStdString();
    UniqueFd lock(::open(QFile::encodeName(Store(m_paths).location(Store::recoveryLockFileName)),
                         O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock.isValid());
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);

    run->signal(SIGTERM);
    // The end waits up to 10 s for the lock; a second request comes meanwhile.
    (void)testkit::pumpUntil([] { return false; }, 1s);
    run->signal(SIGTERM);
    const QString deferred = "quit deferred: recovery still pending (locked); staying to retry";
    ASSERT_TRUE(run->waitForLog(deferred, testkit::kStateLimit)) << run->log().toStdString();
    EXPECT_FALSE(run->waitForExit(2s));
    EXPECT_EQ(run->log().count(deferred), 1) << run->log().toStdString();

    lock.reset();
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(), 0) << run->log().toStdString();
    EXPECT_TRUE(clean()) << show().toStdString();
}

// A config.json that cannot be read is moved aside with its bytes and the user is told.
TEST_F(ApplicationEndToEndTest, AGarbageConfigIsMovedAsideAndReported) {
    ASSERT_TRUE(QDir().mkpath(m_state));
    const QString file = Store(m_paths).location(Store::configFileName);
    const QByteArray garbage("\x00\x01not a config", 14);
    testkit::writeFile(file, garbage);
    auto run = launch();
    ASSERT_TRUE(run->waitForLog("; using the defaults")) << run->log().toStdString();
    const QString log = run->log();
    const QString moved = log.section("; moved to ", 1).section("; using the defaults", 0, 0);
    EXPECT_TRUE(log.contains("config.json unreadable (")) << log.toStdString();
    EXPECT_TRUE(log.contains("notify: Settings file unreadable - ")) << log.toStdString();
    EXPECT_EQ(testkit::contentsOf(moved), garbage);
    run->signal(SIGTERM);
    EXPECT_EQ(run->waitForExit(), 0);
}

// A state.json that cannot be read stops every change: the reconcile is refused, the user is
// told once, the file stays as it is, and a quit is deferred.
TEST_F(ApplicationEndToEndTest, AGarbageJournalRefusesEverythingAndDefersTheQuit) {
    ASSERT_TRUE(QDir().mkpath(m_state));
    const QString file = Store(m_paths).location(Store::stateFileName);
    testkit::writeFile(file, "{\"sleepDisabledByUs\": 1");
    auto run = launch();
    ASSERT_TRUE(run->waitForLog("reconcile refused, nothing changed: "))
        << run->log().toStdString();
    EXPECT_TRUE(run->log().contains("it is the only record of what a previous run changed."));
    run->signal(SIGTERM);
    ASSERT_TRUE(run->waitForLog(
        "quit deferred: recovery still pending (journalUnreadable); staying to retry"))
        << run->log().toStdString();
    EXPECT_EQ(run->log().count("notify: Recovery journal unreadable"), 1)
        << run->log().toStdString();
    EXPECT_EQ(testkit::contentsOf(file), "{\"sleepDisabledByUs\": 1");
    EXPECT_TRUE(run->isRunning());
}

// An update found during a session waits for the session's end, installs then and relaunches the
// new build, which resumes a start asked for while the update waited.
TEST_F(ApplicationEndToEndTest, AnUpdateWaitsForTheSessionsEndAndTheRelaunchResumesAHeldStart) {
    ASSERT_NO_FATAL_FAILURE(prepareUpdate());
    const QString app = m_updatable;
    const QString installLog = platform::UpdateFeed(m_machine.root()).installLog();

    sessionLeftByAKilledRun();
    auto run = launch(app);
    ASSERT_TRUE(run->waitForLog("updates: 1.0.1 is downloaded and waits for its moment", 180s))
        << run->log().toStdString();
    // A configured updater starts with the other objects, before the launch.
    EXPECT_TRUE(inOrder(run->log(), {"startup thermal state", "updates: UpdateKit is running",
                                     "launched, version 1.0.0 (1)"}))
        << run->log().toStdString();
    EXPECT_FALSE(QFile::exists(installLog)) << "nothing installs during the session";
    // The session ends (below its battery floor) once the update is known to wait for it.
    sim({"battery", "9"});
    ASSERT_TRUE(run->waitForLog("updates: installing 1.0.1 now")) << run->log().toStdString();
    // Charged again, and a start asked for while the update installs, as the views hold it back
    // for the new build.
    sim({"battery", "100", "--charging"});
    ASSERT_NO_FATAL_FAILURE(holdStart(600));
    EXPECT_EQ(run->waitForExit(), 0) << run->log().toStdString();
    const QJsonObject installed = installRecord();
    ASSERT_FALSE(installed.isEmpty());
    const auto relaunched = static_cast<pid_t>(installed.value("pid").toInteger());
    const auto stopRelaunched = qScopeGuard([&] {
        if (relaunched > 0) {
            ::kill(relaunched, SIGKILL);
        }
    });
    EXPECT_EQ(installed.value("outcome"), "installed");
    EXPECT_EQ(installed.value("toBuild"), "2");

    ASSERT_TRUE(run->waitForLog("launched, version 1.0.1 (2)")) << run->log().toStdString();
    ASSERT_TRUE(run->waitForLog("updates: resuming the start asked for before the update"))
        << run->log().toStdString();
    EXPECT_TRUE(testkit::pumpUntil([&] { return sessionFileExists(); }))
        << run->log().toStdString();
    QString shown;
    EXPECT_TRUE(showHolds({"SleepDisabled 1"}, shown)) << shown.toStdString();

    ASSERT_GT(relaunched, 0);
    ::kill(relaunched, SIGTERM);
    EXPECT_TRUE(testkit::pumpUntil([&] { return clean(); }, testkit::kStateLimit))
        << show().toStdString();
}

// A start held while the launch reconcile is owed stays for the update; the installer, which
// refuses the update once the application has quit for it, relaunches the build that ran, which
// says why and resumes the held start.
TEST_F(ApplicationEndToEndTest,
       AnUpdateRefusedAfterTheQuitRelaunchesTheBuildThatRanAndItsHeldStart) {
    ASSERT_NO_FATAL_FAILURE(prepareUpdate());
    // The launch reconcile is refused while another process holds the recovery lock.
    ASSERT_TRUE(QDir().mkpath(m_state));
    UniqueFd lock(::open(QFile::encodeName(Store(m_paths).location(Store::recoveryLockFileName)),
                         O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(lock.isValid());
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);

    auto run = launch(m_updatable);
    ASSERT_TRUE(run->waitForLog("reconcile skipped, nothing changed: ", testkit::kStateLimit))
        << run->log().toStdString();
    ASSERT_TRUE(run->waitForLog("updates: 1.0.1 is downloaded and waits for its moment", 180s))
        << run->log().toStdString();
    // The staged update changes after its check: the installer's own check refuses it.
    const QString staged = platform::UpdateFeed(m_machine.root()).folder() + "/staged";
    const QStringList stagings = QDir(staged).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(stagings.size(), 1);
    testkit::writeFile(staged + "/" + stagings.front() + "/Wyndlark.app/Contents/MacOS/added", "");
    ASSERT_NO_FATAL_FAILURE(holdStart(600));

    lock.reset();
    // The reconcile is retried every 30 s; once it runs, the update installs.
    ASSERT_TRUE(run->waitForLog("updates: installing 1.0.1 now", testkit::kStateLimit))
        << run->log().toStdString();
    EXPECT_EQ(run->waitForExit(), 0) << run->log().toStdString();
    const QJsonObject record = installRecord();
    const auto relaunched = static_cast<pid_t>(record.value("pid").toInteger());
    const auto stopRelaunched = qScopeGuard([&] {
        if (relaunched > 0) {
            ::kill(relaunched, SIGKILL);
        }
    });
    const QString why = "the update's code signature is not valid (a sealed resource is missing or "
                        "invalid)";
    EXPECT_EQ(record.value("outcome"), "refused: " + why);
    ASSERT_GT(relaunched, 0) << record.value("outcome").toString().toStdString();

    ASSERT_TRUE(run->waitForLog("updates: 1.0.1 was not installed: " + why, testkit::kStateLimit))
        << run->log().toStdString();
    ASSERT_TRUE(run->waitForLog("updates: resuming the start asked for before the update",
                                testkit::kStateLimit))
        << run->log().toStdString();
    EXPECT_EQ(run->log().count("launched, version 1.0.0 (1)"), 2) << "the same build";
    EXPECT_TRUE(testkit::pumpUntil([&] { return sessionFileExists(); }, testkit::kStateLimit))
        << run->log().toStdString();
    QString shown;
    EXPECT_TRUE(showHolds({"SleepDisabled 1"}, shown)) << shown.toStdString();

    ::kill(relaunched, SIGTERM);
    EXPECT_TRUE(testkit::pumpUntil([&] { return clean(); }, testkit::kStateLimit))
        << show().toStdString();
}

} // namespace
} // namespace wyndlark
