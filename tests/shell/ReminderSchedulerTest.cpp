/*
 * Tests ReminderScheduler on a ManualClock, where advancing time fires due timers at once, and a
 * UserNotificationCenter that writes each event to a log under the simulated machine's root.
 * sync(end) arms a single reminder for five minutes before the end, and sync(std::nullopt) cancels
 * it. Each test drives the clock and then checks two things: how often the info line "reminder: 5
 * minutes left" was logged, and which notification events reached the center's log. Authorization
 * requests, refusals and failed adds are checked by pumping the event loop, because those results
 * arrive later than the timer itself.
 */
#include "app/shell/reminder/ReminderScheduler.h"
#include "platform/UserNotificationCenter.h"
#include "runtime/MainThread.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;

// Seconds holds a count of seconds, so kMinute is 60 of them.
constexpr Seconds kMinute{60};

class ReminderSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }
    // Fails the test if runtime workers are still running after the wait, so no background work
    // outlives the fixture's machine.
    void TearDown() override { EXPECT_TRUE(runtime::WorkerCount::waitForNone(10000)); }

    // Returns the center's log lines whose "event" field matches, in log order.
    [[nodiscard]] std::vector<QJsonObject> logged(const QString& event) const {
        std::vector<QJsonObject> found;
        for (const QJsonObject& line : platform::UserNotificationCenter::log(m_machine.root())) {
            if (line.value(QStringLiteral("event")).toString() == event) {
                found.push_back(line);
            }
        }
        return found;
    }
    [[nodiscard]] int reminders() const {
        // The scheduler logs this line each time a reminder fires, even when nothing is posted;
        // see OutsideAnAppBundleItOnlyLogs.
        return static_cast<int>(m_log.infos().count(QStringLiteral("reminder: 5 minutes left")));
    }

    testkit::SimulatedMachine m_machine;
    testkit::LogCapture m_log;
    runtime::ManualClock m_clock;
    // Declared after m_machine, so the machine's root already exists when the center is built.
    platform::UserNotificationCenter m_center{m_machine.root()};
};

// The end is 10 minutes away, so the reminder fires at 5 minutes. At 4:59 nothing has fired yet,
// and at 5:00 exactly one reminder has fired.
TEST_F(ReminderSchedulerTest, FiresFiveMinutesBeforeAnEndThatIsFurtherAway) {
    ReminderScheduler scheduler(m_clock, m_center, true);
    const runtime::WallTime end = m_clock.now() + 10 * kMinute;
    scheduler.sync(end);
    m_clock.advance(5 * kMinute - Seconds(1));
    EXPECT_EQ(reminders(), 0);
    m_clock.advance(Seconds(1));
    EXPECT_EQ(reminders(), 1);

    const auto added = logged(QStringLiteral("add"));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front().value(QStringLiteral("identifier")).toString(), "wyndlark.reminder");
    EXPECT_EQ(added.front().value(QStringLiteral("title")).toString(), "5 minutes left");
    EXPECT_EQ(added.front().value(QStringLiteral("body")).toString(), ReminderScheduler::body(end));
    EXPECT_EQ(added.front().value(QStringLiteral("sound")).toString(), "default");
    EXPECT_TRUE(ReminderScheduler::body(end).startsWith(QStringLiteral("Sleep is restored at ")));
    EXPECT_TRUE(
        ReminderScheduler::body(end).endsWith(QStringLiteral(". Extend from the menu bar.")));

    // The fire time has passed: the same end shows no second reminder.
    scheduler.sync(end);
    m_clock.advance(10 * kMinute);
    EXPECT_EQ(reminders(), 1);
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

// A timer is armed only if the fire time (end minus 5 minutes) is later than now. Exactly 5
// minutes left puts the fire time at now, so no timer is armed; 5:01 is the first case that arms
// one.
TEST_F(ReminderSchedulerTest, ArmsOnlyWhenTheFireTimeIsStrictlyLater) {
    const struct {
        Seconds remaining;
        bool armed;
    } cases[] = {{4 * kMinute, false},
                 {5 * kMinute, false},
                 {5 * kMinute + Seconds(1), true},
                 {-kMinute, false}};
    for (const auto& c : cases) {
        ReminderScheduler scheduler(m_clock, m_center, true);
        scheduler.sync(m_clock.now() + c.remaining);
        EXPECT_EQ(m_clock.pendingCount(), c.armed ? 1u : 0u) << c.remaining.count();
    }
}

// The end is at 30 minutes, so the first fire time is 25. At 24 minutes the end moves to 90, so
// the fire time moves to 85. Advancing to 25:01 passes the old fire time with no reminder, and
// advancing on to exactly 85:00 fires it.
TEST_F(ReminderSchedulerTest, ExtensionsMoveTheTimerAndTheSameEndKeepsIt) {
    ReminderScheduler scheduler(m_clock, m_center, true);
    const runtime::WallTime end = m_clock.now() + 30 * kMinute;
    scheduler.sync(end);
    m_clock.advance(10 * kMinute);
    // The same end later on: the timer is not re-armed from now.
    scheduler.sync(end);
    EXPECT_EQ(m_clock.pendingCount(), 1u);

    // Six minutes before the end, extended by an hour.
    m_clock.advance(14 * kMinute);
    scheduler.sync(end + 60 * kMinute);
    EXPECT_EQ(m_clock.pendingCount(), 1u);
    m_clock.advance(kMinute + Seconds(1));
    EXPECT_EQ(reminders(), 0);
    m_clock.advance(60 * kMinute - Seconds(1));
    EXPECT_EQ(reminders(), 1);
}

TEST_F(ReminderSchedulerTest, EndingTheSessionCancelsThePendingReminder) {
    ReminderScheduler scheduler(m_clock, m_center, true);
    scheduler.sync(m_clock.now() + 10 * kMinute);
    scheduler.sync(std::nullopt);
    m_clock.advance(20 * kMinute);
    EXPECT_EQ(reminders(), 0);
    EXPECT_EQ(m_clock.pendingCount(), 0u);
}

// One minute left arms no timer, so no authorization is requested. Three sessions that do arm
// timers produce only one request in total.
TEST_F(ReminderSchedulerTest, AsksOnceAtTheFirstTimerAndLogsARefusal) {
    ASSERT_EQ(m_machine.sim({"notifications", "answer", "deny"}), 0);
    ReminderScheduler scheduler(m_clock, m_center, true);
    // No timer, no question.
    scheduler.sync(m_clock.now() + kMinute);
    EXPECT_TRUE(logged(QStringLiteral("requestAuthorization")).empty());
    for (int session = 0; session < 3; ++session) {
        scheduler.sync(m_clock.now() + 10 * kMinute);
        m_clock.advance(10 * kMinute);
        scheduler.sync(std::nullopt);
    }
    EXPECT_EQ(logged(QStringLiteral("requestAuthorization")).size(), 1u);
    EXPECT_TRUE(testkit::pumpUntil(
        [&] { return m_log.infos().contains(QStringLiteral("notifications not granted")); }));
    // Refused, and added all the same.
    EXPECT_EQ(logged(QStringLiteral("add")).size(), 3u);
}

// With false, the reminder is still logged but the center records no event at all.
TEST_F(ReminderSchedulerTest, OutsideAnAppBundleItOnlyLogs) {
    ReminderScheduler scheduler(m_clock, m_center, false);
    scheduler.sync(m_clock.now() + 10 * kMinute);
    m_clock.advance(10 * kMinute);
    EXPECT_EQ(m_log.infos(), (QStringList{"reminder: 5 minutes left",
                                          "reminder not posted: not running from an app bundle"}));
    EXPECT_TRUE(platform::UserNotificationCenter::log(m_machine.root()).empty());
}

// The simulated center fails every add with this reason, and the error is logged once the failure
// comes back.
TEST_F(ReminderSchedulerTest, AFailedAddIsLogged) {
    ASSERT_EQ(m_machine.sim({"notifications", "fail-add", "no space"}), 0);
    ReminderScheduler scheduler(m_clock, m_center, true);
    scheduler.sync(m_clock.now() + 10 * kMinute);
    m_clock.advance(10 * kMinute);
    EXPECT_TRUE(testkit::pumpUntil([&] {
        return m_log.errors().contains(QStringLiteral("reminder notification failed: no space"));
    }));
}

} // namespace
} // namespace wyndlark
