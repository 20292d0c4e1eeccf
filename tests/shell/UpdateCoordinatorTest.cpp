/*
 * Drives UpdateCoordinator through a fake updater, a policy fetcher whose requests the test
 * answers by hand, an in-memory store for held starts, a manual clock and application events. Each
 * test steps sessions, downloads, clock time and wake events in order, then checks install counts,
 * the verdict, the screen and which start intent is kept. Policy requests stay suspended until
 * answered. Tests therefore call expectRequests to let queued refreshes reach the fetcher before
 * answering them. TearDown answers any request still open so no refresh is left waiting.
 */
#include "app/shell/updates/UpdateCoordinator.h"
#include "runtime/Completion.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/FakeUpdater.h"
#include "support/LogCapture.h"

#include <deque>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using Verdict = UpdateRules::StartVerdict;
using Screen = UpdateRules::Screen;
using testkit::FakeUpdater;

// Each request waits until the test answers it, oldest first.
class HeldPolicyFetcher final : public PolicyFetching {
public:
    // Each call records a completion and suspends on it. The result arrives only through answer,
    // so the order of answer calls decides which refresh sees which policy.
    QCoro::Task<Result> fetch() override {
        runtime::Completion<Result> answer;
        pending.push_back(answer);
        ++requests;
        // pending and requests are updated before the coroutine suspends, so a test polling
        // requests sees the request as soon as the task pauses here.
        auto waiting = answer.wait();
        co_return co_await waiting;
    }
    // Resolves requests oldest first. On an empty queue, ASSERT_FALSE returns from this void
    // helper and fails the test instead of popping an empty deque.
    void answer(Result result) {
        ASSERT_FALSE(pending.empty());
        const auto oldest = pending.front();
        pending.pop_front();
        oldest.set(std::move(result));
    }

    // Unanswered requests, oldest at the front. requests counts every fetch made, answered or not.
    std::deque<runtime::Completion<Result>> pending;
    int requests = 0;
};

// Keeps at most one held start in memory. save overwrites, so a later start replaces an earlier
// one. take empties the slot through std::exchange, so a second take returns nullopt, while peek
// leaves the slot as it is.
class MemoryIntents final : public StartIntentStoring {
public:
    void save(const StartIntent& intent) override { held = intent; }
    std::optional<StartIntent> peek() const override { return held; }
    std::optional<StartIntent> take() override { return std::exchange(held, std::nullopt); }
    // Public so tests can seed a held start or inspect what the coordinator kept.
    std::optional<StartIntent> held;
};

// Builds a policy body naming this app with a mac build minimum. The coordinator runs as build
// "100", so requiring(500) puts it below the minimum and requiring(50) does not.
QByteArray requiring(int build) {
    return QByteArray(R"({"app":"wyndlark","mac":{"build":)") + QByteArray::number(build) + "}}";
}

class UpdateCoordinatorTest : public ::testing::Test {
protected:
    // The coordinator takes ownership of the fetcher and the intent store. Raw pointers are taken
    // before the unique_ptrs are moved so tests can still drive both; they stay valid while
    // m_coordinator lives.
    UpdateCoordinatorTest() {
        auto fetcher = std::make_unique<HeldPolicyFetcher>();
        auto intents = std::make_unique<MemoryIntents>();
        m_fetcher = fetcher.get();
        m_intents = intents.get();
        m_coordinator =
            std::make_unique<UpdateCoordinator>(m_updater, std::move(fetcher), std::move(intents),
                                                QStringLiteral("100"), m_clock, m_events);
    }

    // A request still held would leave its task suspended for good.
    void TearDown() override {
        // Each answer pops one request, so the loop ends. Answering with PolicyTimedOut resumes
        // every suspended refresh with a failure instead of a policy.
        while (!m_fetcher->pending.empty()) {
            m_fetcher->answer({std::unexpected(PolicyTimedOut{})});
        }
    }

    // Lets queued refreshes run until `requests` policy requests were made.
    void expectRequests(int requests) {
        // pumpUntil runs the event loop until the count is reached. The EXPECT_EQ after it also
        // catches requests beyond the expected number.
        EXPECT_TRUE(testkit::pumpUntil([&] { return m_fetcher->requests >= requests; }));
        EXPECT_EQ(m_fetcher->requests, requests);
    }
    // One refresh whose policy request gets `body` (or fails).
    void refreshWith(PolicyFetching::Result result) {
        // Counting from the current total lets this helper follow earlier refreshes. answer
        // resolves the oldest pending request, which is this refresh's only when no older request
        // is still open.
        const int before = m_fetcher->requests;
        m_coordinator->refresh();
        expectRequests(before + 1);
        m_fetcher->answer(std::move(result));
    }

    // Declared before m_coordinator, so the coordinator is destroyed first, before the clock,
    // updater and events it was built with.
    runtime::ManualClock m_clock;
    FakeUpdater m_updater;
    platform::ApplicationEvents m_events;
    HeldPolicyFetcher* m_fetcher = nullptr;
    MemoryIntents* m_intents = nullptr;
    std::unique_ptr<UpdateCoordinator> m_coordinator;
};

// Two downloads during a session leave zero installs. Ending the session installs once. A further
// download and session end while that install runs do not start a second install.
TEST_F(UpdateCoordinatorTest, AWaitingUpdateInstallsOnceNoSessionRuns) {
    m_coordinator->sessionChanged(true);
    m_updater.download("2.0");
    m_updater.download("2.0");
    EXPECT_EQ(m_updater.installs, 0) << "never during a session";
    EXPECT_EQ(m_coordinator->screen(), Screen::afterSession);

    m_coordinator->sessionChanged(false);
    EXPECT_EQ(m_updater.installs, 1);
    EXPECT_TRUE(m_coordinator->isInstalling());
    EXPECT_EQ(m_coordinator->screen(), Screen::updating);
    m_updater.download("2.1");
    m_coordinator->sessionChanged(false);
    EXPECT_EQ(m_updater.installs, 1) << "one install at a time";
}

// An installer that does not start holds nothing back: the update counts as failed, the starts
// it held run, and it is tried once more only at the next refresh.
TEST_F(UpdateCoordinatorTest, AnInstallThatDoesNotHappenHoldsNothingBackUntilTheNextRefresh) {
    int notInstalled = 0;
    QObject::connect(m_coordinator.get(), &UpdateCoordinator::updateNotInstalled,
                     [&] { ++notInstalled; });
    m_updater.refuseInstall = true;
    m_coordinator->sessionChanged(true);
    m_updater.download("2.0");
    // Returns true because the coordinator takes over the start: an update waits behind the
    // running session.
    ASSERT_TRUE(m_coordinator->interceptStart(runtime::Seconds(1800)));

    m_coordinator->sessionChanged(false);
    EXPECT_EQ(m_updater.attempts, 1);
    EXPECT_EQ(notInstalled, 1);
    EXPECT_FALSE(m_coordinator->isInstalling());
    EXPECT_TRUE(m_coordinator->updateFailed());
    EXPECT_EQ(m_coordinator->verdict(), Verdict::allowed);
    EXPECT_EQ(m_coordinator->screen(), Screen::normal);
    EXPECT_EQ(m_coordinator->resumableDuration(), runtime::Seconds(1800)) << "the held start runs";
    EXPECT_EQ(m_intents->held, std::nullopt);

    // No trigger tries again before the next refresh.
    EXPECT_FALSE(m_coordinator->interceptStart(runtime::Seconds(600))) << "a start runs at once";
    EXPECT_EQ(m_intents->held, std::nullopt);
    m_updater.download("2.0");
    m_coordinator->sessionChanged(false);
    // Neither a new download, a session end nor the reconcile finishing brings another attempt
    // after the refusal.
    m_coordinator->launchReconcileOwedChanged(false);
    EXPECT_EQ(m_updater.attempts, 1);
    EXPECT_EQ(notInstalled, 1);

    // start runs the launch's first refresh, which is not counted as a retry. Only the hourly
    // timer at 3600 s tries again.
    m_coordinator->start();
    EXPECT_EQ(m_updater.attempts, 1) << "the first refresh of a launch is no retry";
    m_clock.advance(runtime::Seconds(3600));
    expectRequests(2);
    EXPECT_EQ(m_updater.attempts, 2) << "the hourly refresh tries again";
    EXPECT_EQ(notInstalled, 2);
    EXPECT_EQ(m_coordinator->screen(), Screen::normal);
    m_updater.refuseInstall = false;
    // The wake refresh now meets an accepting installer. installs goes to 1, while attempts also
    // counted the two refusals.
    emit m_events.didWake();
    expectRequests(3);
    EXPECT_EQ(m_updater.installs, 1);
    EXPECT_TRUE(m_coordinator->isInstalling());
}

// A start asked for when the install it would wait for does not happen begins at once; below
// the minimum such an install counts as a failed update, so starts are refused.
TEST_F(UpdateCoordinatorTest, AStartThatWouldWaitForAnInstallThatDoesNotHappenRunsNow) {
    // With no session running, the download installs at once.
    m_updater.download("2.0");
    ASSERT_EQ(m_updater.installs, 1);
    // Letting the watchdog expire clears isInstalling without a quit, so the next trigger may
    // install again.
    m_clock.advance(UpdateCoordinator::kInstallWatchdog);
    ASSERT_FALSE(m_coordinator->isInstalling());
    m_updater.refuseInstall = true;
    // interceptStart itself makes an install attempt. The refusal leaves nothing to wait for, so
    // it returns false and the start runs.
    EXPECT_FALSE(m_coordinator->interceptStart(runtime::Seconds(1800)));
    EXPECT_EQ(m_updater.attempts, 2);
    EXPECT_EQ(m_intents->held, std::nullopt) << "nothing waits";

    // A required build of 500 against "100" is below the minimum. The refresh retries the refused
    // install, and after that failure the verdict is blocked rather than waitForUpdate.
    refreshWith({requiring(500)});
    EXPECT_EQ(m_updater.attempts, 3) << "the refresh tried again";
    EXPECT_EQ(m_coordinator->verdict(), Verdict::blocked);
    EXPECT_EQ(m_coordinator->screen(), Screen::outdated);
    EXPECT_EQ(m_updater.checks, 1) << "no check for the required build is forced after it";
    // A blocked start is intercepted, returning true, but is not saved.
    EXPECT_TRUE(m_coordinator->interceptStart(runtime::Seconds(1800)));
    EXPECT_EQ(m_intents->held, std::nullopt);
}

// The installer refused after the application quit and relaunched this build: the update is
// downloaded again at the launch, but only a later refresh installs it, or every launch would
// quit for it.
TEST_F(UpdateCoordinatorTest, AnUpdateNotInstalledBeforeTheLaunchWaitsForALaterRefresh) {
    int notInstalled = 0;
    QObject::connect(m_coordinator.get(), &UpdateCoordinator::updateNotInstalled,
                     [&] { ++notInstalled; });
    // The refusal is reported before start, so the coordinator counts version 2.0 as already
    // refused for this launch.
    m_updater.events(UpdateNotInstalled{"2.0"});
    EXPECT_EQ(notInstalled, 1);
    m_coordinator->start();
    expectRequests(1);
    m_updater.download("2.0");
    // A policy with no minimum. The download made during the first refresh is not installed, so
    // attempts stays 0.
    m_fetcher->answer({R"({"app":"wyndlark"})"});
    EXPECT_EQ(m_updater.attempts, 0);
    EXPECT_EQ(m_coordinator->verdict(), Verdict::allowed);
    EXPECT_EQ(m_coordinator->screen(), Screen::normal);

    // The hourly refresh comes after the launch, so it installs the redownloaded update.
    m_clock.advance(runtime::Seconds(3600));
    expectRequests(2);
    EXPECT_EQ(m_updater.installs, 1);
}

// Each install gets its own watchdog. The 59.9 s and 0.1 s steps show it expires at exactly 60 s,
// logging one error.
TEST_F(UpdateCoordinatorTest, TheWatchdogOfEachInstallLetsTheNextTriggerInstallAgain) {
    testkit::LogCapture log;
    m_updater.download("2.0");
    ASSERT_EQ(m_updater.installs, 1);
    m_clock.advance(runtime::Seconds(59.9));
    EXPECT_TRUE(m_coordinator->isInstalling());
    EXPECT_TRUE(log.errors().isEmpty());
    m_clock.advance(runtime::Seconds(0.1));
    EXPECT_FALSE(m_coordinator->isInstalling());
    EXPECT_EQ(log.errors(),
              QStringList{"updates: the app did not quit after the install; will retry"});

    // Ten seconds later a session end counts as a trigger and installs again.
    m_clock.advance(runtime::Seconds(10));
    m_coordinator->sessionChanged(false);
    EXPECT_EQ(m_updater.installs, 2);
    m_clock.advance(runtime::Seconds(59.9));
    EXPECT_TRUE(m_coordinator->isInstalling()) << "the new install has a watchdog of its own";
    m_clock.advance(runtime::Seconds(0.1));
    EXPECT_FALSE(m_coordinator->isInstalling());
}

// A second start adds no check. The hourly timer and the wake observer are each set up once, which
// the later counts of 3 and 4 confirm.
TEST_F(UpdateCoordinatorTest, RefreshesAtStartHourlyAndAfterEveryWake) {
    m_coordinator->start();
    m_coordinator->start();
    EXPECT_EQ(m_updater.checks, 1);
    expectRequests(1);

    m_clock.advance(runtime::Seconds(3599));
    // Pumping for 20 ms with a condition that is never true gives a stray refresh time to run. The
    // result is ignored because it is meant to time out.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(m_updater.checks, 1) << "the first hourly refresh comes after an hour";
    m_clock.advance(runtime::Seconds(1));
    expectRequests(2);
    m_clock.advance(runtime::Seconds(3600));
    expectRequests(3);
    EXPECT_EQ(m_updater.checks, 3) << "one timer";

    emit m_events.didWake();
    expectRequests(4);
    EXPECT_EQ(m_updater.checks, 4) << "one wake observer";
}

// Two refreshes are in flight at once. Each applies the answer it received when it resumes, so the
// second answer, 50, replaces the first, 500.
TEST_F(UpdateCoordinatorTest, OverlappingRefreshesEachApplyTheirOwnAnswer) {
    m_coordinator->refresh();
    m_coordinator->refresh();
    expectRequests(2);
    m_fetcher->answer({requiring(500)});
    EXPECT_EQ(m_coordinator->policy()->requiredBuild, 500);
    m_fetcher->answer({requiring(50)});
    EXPECT_EQ(m_coordinator->policy()->requiredBuild, 50);
}

// Below the minimum with an available updater, a second check is forced at once. The verdict waits
// for the update until finishCycle ends the cycle without one, which counts as a failed update and
// blocks.
TEST_F(UpdateCoordinatorTest, ABuildBelowTheMinimumFetchesItsUpdateOrIsBlocked) {
    testkit::LogCapture log;
    refreshWith({requiring(500)});
    EXPECT_TRUE(m_coordinator->belowMinimum());
    EXPECT_EQ(m_updater.checks, 2) << "the required update is fetched at once";
    EXPECT_EQ(m_coordinator->verdict(), Verdict::waitForUpdate);

    m_updater.finishCycle();
    EXPECT_TRUE(m_coordinator->updateFailed());
    EXPECT_EQ(m_coordinator->verdict(), Verdict::blocked);
    EXPECT_EQ(m_coordinator->screen(), Screen::outdated);
    EXPECT_TRUE(m_coordinator->interceptStart(runtime::Seconds(1800)));
    EXPECT_EQ(m_intents->held, std::nullopt) << "a refused start is not kept";
    EXPECT_TRUE(log.infos().isEmpty()) << log.infos().join("\n").toStdString();
    // During a session the outdated screen gives way to normal, as the rules table gives for a
    // blocked verdict with a session.
    m_coordinator->sessionChanged(true);
    EXPECT_EQ(m_coordinator->screen(), Screen::normal);

    // A failed policy fetch clears the policy, so nothing is blocked and the download URL falls
    // back to the stable one.
    refreshWith({std::unexpected(PolicyBadServerResponse{})});
    EXPECT_EQ(log.infos(), QStringList{"updates: app-policy did not answer (bad server "
                                       "response); nothing is blocked"});
    EXPECT_EQ(m_coordinator->policy(), std::nullopt);
    EXPECT_FALSE(m_coordinator->updateFailed());
    EXPECT_EQ(m_coordinator->verdict(), Verdict::allowed);
    EXPECT_EQ(m_coordinator->downloadURL(), AppPolicy::stableDownload());
}

// Without an updater, no extra check is forced and a build below the minimum is blocked. A reply
// for another app parses to no policy, which unblocks.
TEST_F(UpdateCoordinatorTest, AnUnavailableUpdaterBlocksABuildBelowTheMinimum) {
    m_updater.available = false;
    refreshWith({requiring(500)});
    EXPECT_EQ(m_updater.checks, 1) << "only the refresh's own check";
    EXPECT_EQ(m_coordinator->verdict(), Verdict::blocked);
    refreshWith({R"({"app":"someone else"})"});
    EXPECT_EQ(m_coordinator->policy(), std::nullopt);
    EXPECT_EQ(m_coordinator->verdict(), Verdict::allowed);
}

// With nothing waiting, a start is neither intercepted nor saved.
TEST_F(UpdateCoordinatorTest, AStartWaitingForAnUpdateIsSavedAndInstallsAtOnce) {
    EXPECT_FALSE(m_coordinator->interceptStart(runtime::Seconds(1800)));
    EXPECT_EQ(m_intents->held, std::nullopt);

    testkit::LogCapture log;
    m_coordinator->sessionChanged(true);
    m_updater.download("2.0");
    // The 1800.9 s duration is kept exactly in the intent, though the log shows whole seconds.
    EXPECT_TRUE(m_coordinator->interceptStart(runtime::Seconds(1800.9)));
    EXPECT_EQ(log.infos(), QStringList{"updates: start of 1800 s waits for the update"});
    EXPECT_EQ(m_intents->held, (StartIntent{runtime::Seconds(1800.9), m_clock.now()}));
    EXPECT_EQ(m_updater.installs, 0);

    // Ending the session installs, yet starts are still intercepted. The later intent overwrites
    // the earlier one.
    m_coordinator->sessionChanged(false);
    EXPECT_TRUE(m_coordinator->interceptStart(runtime::Seconds(60)));
    EXPECT_EQ(m_intents->held->duration, runtime::Seconds(60)) << "the later start replaces";
    EXPECT_EQ(m_updater.installs, 1);
}

// A held start is looked at after the launch reconcile: it stays while the update it waits for
// has not installed, and is gone once it resumes or can no longer.
TEST_F(UpdateCoordinatorTest, AHeldStartStaysWhileItsUpdateWaitsAndGoesOnceLookedAtOtherwise) {
    // With the reconcile owed and a download waiting, resumableDuration finds the verdict
    // waitForUpdate and keeps the intent.
    const StartIntent intent{runtime::Seconds(1800), m_clock.now()};
    m_intents->held = intent;
    m_coordinator->launchReconcileOwedChanged(true);
    m_updater.download("2.0");
    EXPECT_EQ(m_coordinator->resumableDuration(), std::nullopt);
    EXPECT_EQ(m_intents->held, intent) << "kept for the relaunch";
    // At 601 s the intent is past the 600 s age bound, so it is dropped from the store even though
    // the update still waits.
    m_clock.advance(runtime::Seconds(601));
    EXPECT_EQ(m_coordinator->resumableDuration(), std::nullopt);
    EXPECT_EQ(m_intents->held, std::nullopt) << "too old to resume after any relaunch";

    m_intents->held = StartIntent{runtime::Seconds(1800), m_clock.now()};
    // An active session drops any held start.
    m_coordinator->sessionChanged(true);
    EXPECT_EQ(m_coordinator->resumableDuration(), std::nullopt);
    EXPECT_EQ(m_intents->held, std::nullopt) << "a session runs already";
}

// resumableDuration takes the intent from the store. At 600 s old it is still within bounds, and
// the second call finds the store empty.
TEST_F(UpdateCoordinatorTest, AResumedStartIsTakenOnce) {
    m_intents->held = StartIntent{runtime::Seconds(1800), m_clock.now()};
    m_clock.advance(runtime::Seconds(600));
    EXPECT_EQ(m_coordinator->resumableDuration(), runtime::Seconds(1800));
    EXPECT_EQ(m_coordinator->resumableDuration(), std::nullopt);
}

} // namespace
} // namespace wyndlark
