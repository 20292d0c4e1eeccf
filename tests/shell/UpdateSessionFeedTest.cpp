#include "app/shell/application/UpdateSessionFeed.h"
#include "app/session/SessionManager.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/FakeAppNap.h"
#include "support/FakeAudio.h"
#include "support/FakeBackstop.h"
#include "support/FakeDisplay.h"
#include "support/FakeKeyboard.h"
#include "support/FakeProcessControl.h"
#include "support/FakeSleepGuard.h"
#include "support/FakeUpdater.h"
#include "support/RecordingNotifier.h"
#include "support/UpdateFakes.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;

// A policy server that answers every request with the same body.
class FixedPolicy final : public PolicyFetching {
public:
    explicit FixedPolicy(QByteArray body)
        : m_body(std::move(body)) {}
    QCoro::Task<Result> fetch() override {
        Result answer{m_body};
        co_return answer;
    }

private:
    QByteArray m_body;
};

// A launch: the session manager over what an earlier run left, and the update coordinator fed
// from it.
struct Launch {
    explicit Launch(bool sessionOnDisk, std::unique_ptr<PolicyFetching> policy =
                                            std::make_unique<testkit::NoPolicy>()) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("WYNDLARK_HOME"), home.path());
        paths = Paths::fromEnvironment(environment);
        EXPECT_TRUE(paths.createDirectories().has_value());
        if (sessionOnDisk) {
            Session session;
            session.startedAt = clock.now();
            session.endsAt = clock.now() + runtime::Seconds(3600);
            EXPECT_TRUE(Store(paths).write(
                session, Store(paths).location(QString::fromLatin1(Store::sessionFileName))));
        }
        manager = std::make_unique<SessionManager>(
            paths,
            SessionCollaborators{sleepGuard, processControl, backstop, audio, display, keyboard,
                                 appNap, notifier},
            clock, SessionOptions(), RuntimeState(), Config());
        updates = std::make_unique<UpdateCoordinator>(
            updater, std::move(policy), std::make_unique<testkit::NoIntents>(), "1", clock, events);
        feed = std::make_unique<UpdateSessionFeed>(*manager, *updates);
    }

    QTemporaryDir home;
    Paths paths;
    runtime::ManualClock clock;
    testkit::FakeSleepGuard sleepGuard;
    testkit::FakeProcessControl processControl;
    testkit::FakeBackstop backstop;
    testkit::FakeAudio audio;
    testkit::FakeDisplay display;
    testkit::FakeKeyboard keyboard;
    testkit::FakeAppNap appNap;
    testkit::RecordingNotifier notifier;
    testkit::FakeUpdater updater;
    platform::ApplicationEvents events{home.path()};
    std::unique_ptr<SessionManager> manager;
    std::unique_ptr<UpdateCoordinator> updates;
    std::unique_ptr<UpdateSessionFeed> feed;
};

// An update ready before the launch reconcile has run waits: the reconcile may resume a session
// from disk. After it, the update installs only when no session was resumed.
TEST(UpdateSessionFeed, AnUpdateReadyBeforeTheReconcileWaitsForIt) {
    for (const bool sessionOnDisk : {false, true}) {
        SCOPED_TRACE(sessionOnDisk ? "a session on disk" : "no session on disk");
        Launch launch(sessionOnDisk);
        launch.updater.download("1.0.1");
        QCoreApplication::processEvents();
        EXPECT_EQ(launch.updater.installs, 0);

        finish(launch.manager->reconcile());
        EXPECT_EQ(launch.manager->isActive(), sessionOnDisk);
        if (sessionOnDisk) {
            QCoreApplication::processEvents();
            EXPECT_EQ(launch.updater.installs, 0);
            (void)finish(launch.manager->end(EndReason::user));
        }
        EXPECT_TRUE(pumpUntil([&] { return launch.updater.installs == 1; }));
    }
}

// The reconcile still owed holds back an install, and nothing else: no session runs, so the panel
// shows what holds for a launch without one, and a start refused for an old build says why.
TEST(UpdateSessionFeed, AnOwedReconcileHoldsTheInstallButShowsNoSession) {
    Launch launch(false,
                  std::make_unique<FixedPolicy>(R"({"app":"wyndlark","mac":{"build":500}})"));
    launch.updater.available = false;
    launch.updates->refresh();
    ASSERT_TRUE(pumpUntil([&] { return launch.updates->belowMinimum(); }));
    ASSERT_TRUE(launch.manager->launchReconcileOwed());
    QCoreApplication::processEvents();
    EXPECT_FALSE(launch.updates->sessionActive());
    EXPECT_EQ(launch.updates->screen(), UpdateRules::Screen::outdated);
    EXPECT_TRUE(launch.updates->interceptStart(runtime::Seconds(600)));

    launch.updater.available = true;
    launch.updater.download("1.0.1");
    QCoreApplication::processEvents();
    EXPECT_EQ(launch.updater.installs, 0);
    EXPECT_EQ(launch.updates->screen(), UpdateRules::Screen::updating)
        << "no session for the update to wait for";

    finish(launch.manager->reconcile());
    EXPECT_TRUE(pumpUntil([&] { return launch.updater.installs == 1; }));
}

} // namespace
} // namespace wyndlark
