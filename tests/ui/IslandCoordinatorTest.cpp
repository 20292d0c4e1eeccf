/*
 * Tests the ranking of island activities and the coordinator that shares them between processes of
 * one user. IslandRanking picks leader, follower or inactive, and each follower's bubble slot,
 * from a list of activities. IslandCoordinator posts its own activity, keeps a table of peers'
 * activities and ranks itself against that table. The fixture drives one coordinator through a
 * fake bus, injecting notifications stamped with a sender's uid and pid. A manual clock fires its
 * sweep of dead peers.
 */
#include "app/ui/island/IslandCoordinator.h"
#include "app/ui/island/IslandRanking.h"
#include "runtime/ManualClock.h"
#include "support/ui/FakeIslandBus.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace wyndlark::ui {
namespace {

using runtime::Seconds;

const QString kBundle = QStringLiteral("com.example.Island");

// Builds a live activity under the shared bundle that is neither presenting nor trailing; the
// shared default start makes equal calls give equal activities.
IslandActivity alive(pid_t pid, std::int64_t priority = 1, double startedAt = 1800000000.0) {
    return {.bundle = kBundle,
            .pid = static_cast<std::int32_t>(pid),
            .priority = priority,
            .startedAt = runtime::wallTime(startedAt),
            .alive = true,
            .presenting = false,
            .trailing = std::nullopt};
}

// Dereferences toJson's result at once, so every activity these tests serialise must produce text.
QString json(const IslandActivity& activity) {
    return QString::fromUtf8(*activity.toJson());
}

// Compares by priority, then by the later start, and only then by key as text. There "…#10" sorts
// before "…#9" because '1' comes before '9'. Two activities with one key outrank each other in
// neither direction.
TEST(IslandRankingTest, OutranksByPriorityThenLaterStartThenKeyAsText) {
    struct Case {
        const char* name;
        IslandActivity a, b;
        bool aOverB, bOverA;
    };
    const std::vector<Case> cases = {
        {"higher priority", alive(9, 2, 100), alive(10, 1, 200), true, false},
        {"later start", alive(9, 1, 200), alive(10, 1, 100), true, false},
        {"pid 10 sorts before pid 9", alive(10), alive(9), true, false},
        {"same key", alive(9), alive(9, 1, 1800000000.0), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IslandRanking::outranks(c.a, c.b), c.aOverB) << c.name;
        EXPECT_EQ(IslandRanking::outranks(c.b, c.a), c.bOverA) << c.name;
    }
}

// Five live peers share one priority: the latest start leads and the next three take slots 0 to 2,
// leaving the fifth without a bubble. A dead peer neither leads nor holds a slot, whatever its
// priority.
TEST(IslandRankingTest, FiveInARowGiveALeaderThreeSlotsAndAFollowerWithout) {
    // Later starts lead: peer i started i seconds before the first.
    std::vector<IslandActivity> all;
    for (int i = 0; i < 5; ++i) {
        all.push_back(alive(100 + i, 1, 1800000000.0 - i));
    }
    // A dead peer of the highest priority changes nothing.
    IslandActivity dead = alive(99, 50);
    dead.alive = false;
    all.push_back(dead);

    const std::vector<std::optional<int>> expectedSlots = {std::nullopt, 0, 1, 2, std::nullopt};
    for (int i = 0; i < 5; ++i) {
        const IslandActivity& me = all[static_cast<std::size_t>(i)];
        EXPECT_EQ(IslandRanking::role(me, all), i == 0 ? IslandRole::leader : IslandRole::follower)
            << i;
        EXPECT_EQ(IslandRanking::bubbleSlot(me, all), expectedSlots[static_cast<std::size_t>(i)])
            << i;
    }
    EXPECT_EQ(IslandRanking::role(dead, all), IslandRole::inactive);
    EXPECT_EQ(IslandRanking::bubbleSlot(dead, all), std::nullopt);
    // An entry with my key but another state does not count against me.
    IslandActivity myTwin = all[1];
    myTwin.priority = 100;
    const std::vector<IslandActivity> withTwin = {myTwin, all[0]};
    EXPECT_EQ(IslandRanking::bubbleSlot(all[1], withTwin), 0);
}

// One coordinator on a fake bus, with the peers' activities injected as the bus would stamp them.
class IslandCoordinatorTest : public ::testing::Test {
protected:
    static constexpr pid_t kMyPid = 500;

    // Members are built in declaration order: the bus before the endpoint it hands out, and the
    // clock and endpoint before the coordinator that holds both. Reordering the fields would use
    // them unbuilt.
    IslandCoordinatorTest()
        : m_center(m_bus.connect(::getuid(), kMyPid))
        , m_coordinator(std::make_unique<IslandCoordinator>(kBundle, kMyPid, &m_center, m_clock,
                                                            ::getuid())) {
        // Counts onChange calls; tests reset the count after setup so only the step under test is
        // measured.
        m_coordinator->setOnChange([this] { ++m_changes; });
    }

    // What peer `pid` of our user sends about itself.
    void announce(const IslandActivity& activity) {
        // Stamps the notification with our uid and the activity's own pid, so the coordinator
        // takes it as the peer speaking for itself.
        m_bus.inject({IslandCoordinator::activityName(), json(activity), ::getuid(), activity.pid});
    }
    // Counts what has been posted under the activity name on the fake bus.
    [[nodiscard]] std::size_t activityPosts() const {
        return m_bus.postsNamed(IslandCoordinator::activityName());
    }

    runtime::ManualClock m_clock;
    testkit::FakeIslandBus m_bus;
    testkit::FakeIslandBus::Endpoint& m_center;
    std::unique_ptr<IslandCoordinator> m_coordinator;
    int m_changes = 0;
};

TEST_F(IslandCoordinatorTest, StoresPeersThatAreAliveOrPresentingAndChangesOnlyOnADifference) {
    // A peer that is not alive but presenting is still stored and makes otherPresenting true. It
    // does not take the lead from our live activity of priority 1.
    IslandActivity watcher = alive(600, 9);
    watcher.alive = false;
    watcher.priority = 0;
    watcher.presenting = true;
    // Makes us alive first so the role checks below compare a live leader against the watcher.
    m_coordinator->update(true, 1, std::nullopt);
    m_changes = 0;

    announce(watcher);
    EXPECT_TRUE(m_coordinator->others().contains(watcher.key()));
    EXPECT_TRUE(m_coordinator->otherPresenting());
    EXPECT_EQ(m_coordinator->role(), IslandRole::leader);
    EXPECT_EQ(m_changes, 1);

    announce(watcher);
    EXPECT_EQ(m_changes, 1) << "an identical repeat changes nothing";

    // Neither alive nor presenting any more, so the entry is removed, counted as a second change.
    watcher.presenting = false;
    announce(watcher);
    EXPECT_FALSE(m_coordinator->others().contains(watcher.key()));
    EXPECT_FALSE(m_coordinator->otherPresenting());
    EXPECT_EQ(m_changes, 2);

    // My own key, even in another state, is my echo.
    IslandActivity echo = alive(kMyPid, 99);
    announce(echo);
    EXPECT_TRUE(m_coordinator->others().isEmpty());
    EXPECT_EQ(m_changes, 2);
}

TEST_F(IslandCoordinatorTest, UpdatePublishesOnlyChangesThenCallsOnChange) {
    std::size_t postsSeenByOnChange = 0;
    // Records how many posts exist when onChange runs, showing the post comes first.
    m_coordinator->setOnChange([&] {
        ++m_changes;
        postsSeenByOnChange = activityPosts();
    });

    m_coordinator->update(true, 1, std::nullopt);
    // An alive update without a date starts at the distant past.
    EXPECT_EQ(m_coordinator->mine().startedAt, IslandActivity::distantPast());
    EXPECT_EQ(activityPosts(), 1U);
    EXPECT_EQ(postsSeenByOnChange, 1U) << "announced before onChange";

    m_coordinator->update(true, 1, std::nullopt);
    EXPECT_EQ(activityPosts(), 1U);
    EXPECT_EQ(m_changes, 1);

    const auto start = runtime::wallTime(1800000123.5);
    // The new priority and date post a second time; the repeat with no date keeps the start and
    // posts nothing.
    m_coordinator->update(true, 3, start);
    m_coordinator->update(true, 3, std::nullopt);
    EXPECT_EQ(m_coordinator->mine().startedAt, start) << "alive without a date keeps the old one";

    // Not alive forces priority 0 and the distant past whatever is passed, giving a third post and
    // a third change.
    m_coordinator->update(false, 5, start);
    EXPECT_EQ(m_coordinator->mine().priority, 0);
    EXPECT_EQ(m_coordinator->mine().startedAt, IslandActivity::distantPast());
    EXPECT_EQ(activityPosts(), 3U);
    EXPECT_EQ(m_changes, 3);
}

TEST_F(IslandCoordinatorTest, PresentingAndTrailingAnnounceWithoutOnChange) {
    struct Step {
        const char* name;
        double trailing;
        std::size_t posts;
        std::optional<double> stored;
    };
    // Trailing rounds half away from zero, so 46.5 becomes 47 and -0.5 becomes -1. It posts only
    // when the rounded value differs from the stored one. A 0 with nothing stored stays absent and
    // posts nothing.
    const std::vector<Step> steps = {
        {"0 while absent", 0.0, 0, std::nullopt},
        {"46", 46.0, 1, 46.0},
        {"46 again", 46.0, 1, 46.0},
        {"half rounds away", 46.5, 2, 47.0},
        {"rounds to the same", 46.6, 2, 47.0},
        {"negative half rounds away", -0.5, 3, -1.0},
    };
    for (const Step& step : steps) {
        m_coordinator->setTrailing(step.trailing);
        EXPECT_EQ(activityPosts(), step.posts) << step.name;
        EXPECT_EQ(m_coordinator->mine().trailing, step.stored) << step.name;
    }
    // The first setPresenting(true) posts once and the repeat posts nothing; neither setter calls
    // onChange.
    m_coordinator->setPresenting(true);
    m_coordinator->setPresenting(true);
    EXPECT_EQ(activityPosts(), 4U);
    EXPECT_EQ(m_changes, 0);
}

TEST_F(IslandCoordinatorTest, AnswersEveryHelloButItsOwnOnce) {
    const QString name = IslandCoordinator::helloName();
    const auto before = activityPosts();
    // A hello carrying our own key gets no answer. One with another key, or with no text at all,
    // is answered with one activity post each.
    m_bus.inject({name, m_coordinator->mine().key(), ::getuid(), kMyPid});
    EXPECT_EQ(activityPosts(), before);
    m_bus.inject({name, QStringLiteral("com.example.Island#600"), ::getuid(), 600});
    m_bus.inject({name, std::nullopt, ::getuid(), 601});
    EXPECT_EQ(activityPosts(), before + 2);
    // A hello stamped with another uid gets no answer.
    m_bus.inject({name, QStringLiteral("x#7"), ::getuid() + 1, 7});
    EXPECT_EQ(activityPosts(), before + 2) << "another user's hello";
}

TEST_F(IslandCoordinatorTest, TakesOnlyWhatAPeerOfOurUserSaysAboutItself) {
    // Our start is later than the peer's, so we lead; any case accepted below would change the
    // count, the table or the lead.
    m_coordinator->update(true, 1, runtime::wallTime(1900000000.0));
    const IslandActivity peer = alive(600);
    announce(peer);
    ASSERT_TRUE(m_coordinator->others().contains(peer.key()));

    IslandActivity gone = peer;
    gone.alive = false;
    IslandActivity usurper = alive(601, 1000000);
    IslandActivity padded = alive(602);
    padded.bundle = QString(4096, QLatin1Char('a'));
    struct Case {
        const char* name;
        IslandNotification notification;
    };
    const uid_t me = ::getuid();
    const QString activity = IslandCoordinator::activityName();
    // Each is refused for one reason: a sender pid other than the activity's own, another uid, pid
    // 0 or -1, a text over 4 KiB from its 4096-character bundle, or no text.
    const std::vector<Case> cases = {
        {"another process announces the peer gone", {activity, json(gone), me, 601}},
        {"another user announces the peer gone", {activity, json(gone), me + 1, 600}},
        {"a huge priority for another pid", {activity, json(usurper), me, 600}},
        {"pid 0", {activity, json(alive(0, 1000000)), me, 603}},
        {"pid -1", {activity, json(alive(-1, 1000000)), me, 603}},
        {"a text over 4 KiB", {activity, json(padded), me, 602}},
        {"no text", {activity, std::nullopt, me, 600}},
    };
    for (const Case& c : cases) {
        m_changes = 0;
        m_bus.inject(c.notification);
        EXPECT_EQ(m_changes, 0) << c.name;
        EXPECT_EQ(m_coordinator->others().size(), 1) << c.name;
        EXPECT_EQ(m_coordinator->role(), IslandRole::leader) << c.name;
    }
}

TEST_F(IslandCoordinatorTest, KeepsAtMostThirtyTwoPeersButAlwaysUpdatesThoseItKeeps) {
    // Fills the table with kMaxPeers distinct pids. A further new key is turned away, yet a key
    // already kept is still updated, and once it ends it frees a place for the one turned away.
    for (pid_t pid = 1000; pid < 1000 + IslandCoordinator::kMaxPeers; ++pid) {
        announce(alive(pid));
    }
    ASSERT_EQ(m_coordinator->others().size(), IslandCoordinator::kMaxPeers);
    const IslandActivity extra = alive(2000);
    announce(extra);
    EXPECT_FALSE(m_coordinator->others().contains(extra.key()));

    IslandActivity kept = alive(1000, 5);
    announce(kept);
    EXPECT_EQ(m_coordinator->others().value(kept.key()).priority, 5);
    kept.alive = false;
    announce(kept);
    EXPECT_FALSE(m_coordinator->others().contains(kept.key()));
    announce(extra);
    EXPECT_TRUE(m_coordinator->others().contains(extra.key())) << "room again once one left";
}

// A process may announce under any bundle it likes, but it holds one place in the table: its
// newest key replaces the one it had, so however many it invents, the others still get in.
TEST_F(IslandCoordinatorTest, ASenderHoldsOneKeyAtATime) {
    m_coordinator->update(true, 1, runtime::wallTime(1900000000.0));
    IslandActivity first = alive(600);
    first.bundle = QStringLiteral("first");
    announce(first);
    m_changes = 0;

    // The same pid under a new bundle replaces the first key rather than adding one, counted as a
    // single change.
    IslandActivity second = alive(600);
    second.bundle = QStringLiteral("second");
    announce(second);
    EXPECT_EQ(m_coordinator->others().keys(), QStringList{second.key()});
    EXPECT_EQ(m_changes, 1) << "one change for the swap";

    // Enough bundles to fill the table many times over, all from one process.
    IslandActivity crowd = alive(600);
    for (int n = 0; n < 3 * IslandCoordinator::kMaxPeers; ++n) {
        crowd.bundle = QStringLiteral("crowd%1").arg(n);
        announce(crowd);
    }
    EXPECT_EQ(m_coordinator->others().keys(), QStringList{crowd.key()});
    // Its start is later than our 1900000000, so it leads and we follow; the crowd's single entry
    // left room for it.
    const IslandActivity newcomer = alive(700, 1, 2000000000.0);
    announce(newcomer);
    EXPECT_TRUE(m_coordinator->others().contains(newcomer.key()));
    EXPECT_EQ(m_coordinator->role(), IslandRole::follower);

    // Its end under a new key ends whatever it held before.
    IslandActivity ended = alive(600);
    ended.bundle = QStringLiteral("ended");
    ended.alive = false;
    m_changes = 0;
    announce(ended);
    EXPECT_EQ(m_coordinator->others().keys(), QStringList{newcomer.key()});
    EXPECT_EQ(m_changes, 1);
}

TEST_F(IslandCoordinatorTest, ClampsTrailingAndLetsTheLeaderSetThePill) {
    // With nobody alive there is no leader, and the pill trailing is 0.
    EXPECT_EQ(m_coordinator->pillTrailing(), 0.0) << "nobody alive";
    m_coordinator->update(true, 1, runtime::wallTime(1800000000.0));
    m_coordinator->setTrailing(46);
    EXPECT_EQ(m_coordinator->pillTrailing(), 46.0);

    struct Case {
        double sent, kept;
    };
    // A peer's trailing is kept within 0 to 4096: 1e9 becomes 4096, -5 becomes 0 and 120.25 stays
    // as sent. That peer's priority 2 outranks ours, so its value sets the pill.
    for (const Case c : {Case{1e9, 4096.0}, Case{-5.0, 0.0}, Case{120.25, 120.25}}) {
        IslandActivity leader = alive(600, 2);
        leader.trailing = c.sent;
        announce(leader);
        EXPECT_EQ(m_coordinator->others().value(leader.key()).trailing, c.kept) << c.sent;
        EXPECT_EQ(m_coordinator->pillTrailing(), c.kept) << c.sent;
    }
}

TEST_F(IslandCoordinatorTest, ForgetsEndedPeersAtOnceAndDeadOnesAtTheSweep) {
    std::set<pid_t> running = {600, 601, 602};
    // Replaces the process check so the sweep sees only the pids left in running.
    m_coordinator->setIsRunningForTesting([&](pid_t pid) { return running.contains(pid); });
    for (pid_t pid : running) {
        announce(alive(pid));
    }
    m_changes = 0;

    // forget drops the entry at once; forgetting the same pid again changes nothing.
    m_coordinator->forget(600);
    EXPECT_EQ(m_coordinator->others().size(), 2);
    m_coordinator->forget(600);
    EXPECT_EQ(m_changes, 1);

    running.erase(601);
    running.erase(602);
    // Nothing is swept at 2.9 seconds. At 3 seconds both dead pids go in one change, and three
    // seconds later nothing is left to change.
    m_clock.advance(Seconds(2.9));
    EXPECT_EQ(m_coordinator->others().size(), 2);
    m_clock.advance(Seconds(0.1));
    EXPECT_TRUE(m_coordinator->others().isEmpty());
    EXPECT_EQ(m_changes, 2) << "one change for both";
    m_clock.advance(Seconds(3));
    EXPECT_EQ(m_changes, 2);
}

TEST(IslandPeersTest, PeersLearnEachOtherByHelloAndAgreeOnTheLead) {
    runtime::ManualClock clock;
    testkit::FakeIslandBus bus;
    const uid_t uid = ::getuid();
    // The second coordinator learns the first before making any update of its own, from the
    // first's answer to its hello.
    auto first = std::make_unique<IslandCoordinator>(kBundle, 9, &bus.connect(uid, 9), clock, uid);
    first->update(true, 1, runtime::wallTime(1800000000.0));
    auto second =
        std::make_unique<IslandCoordinator>(kBundle, 10, &bus.connect(uid, 10), clock, uid);
    EXPECT_TRUE(second->others().contains(first->mine().key())) << "learnt by hello";
    second->update(true, 1, runtime::wallTime(1800000000.0));

    // Equal priority and start leave the key to decide, and "#10" sorts before "#9", so pid 10
    // leads and pid 9 takes slot 0.
    EXPECT_EQ(second->role(), IslandRole::leader) << "pid 10 sorts first";
    EXPECT_EQ(first->role(), IslandRole::follower);
    EXPECT_EQ(first->bubbleSlot(), 0);
    EXPECT_EQ(second->bubbleSlot(), std::nullopt);

    // The second's last word on terminating removes it from the first's table at once, handing the
    // lead back.
    second->applicationWillTerminate();
    EXPECT_TRUE(first->others().isEmpty());
    EXPECT_EQ(first->role(), IslandRole::leader);
}

TEST(IslandPeersTest, WithoutACenterNothingIsPostedOrSwept) {
    runtime::ManualClock clock;
    // Without a center the coordinator leads alone, and no sweep is scheduled on the clock.
    IslandCoordinator local(kBundle, 9, nullptr, clock, ::getuid());
    local.update(true, 1, std::nullopt);
    EXPECT_EQ(local.role(), IslandRole::leader);
    EXPECT_EQ(clock.pendingCount(), 0U);
}

} // namespace
} // namespace wyndlark::ui
