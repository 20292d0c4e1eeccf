/*
 * Tests PhoneAlerts, which turns raised alert kinds into text messages and passes them through
 * gates, a per-kind throttle and an offline queue to a sender. The fixture builds PhoneAlerts from
 * lambdas over its own config, network and lid fields, plus a FakeMessageSender that records calls
 * and can fail on cue or hold sends in flight, a manual clock and a fixed machine name. Tests
 * change those fields, raise alerts, let the loop settle, and compare sender calls, the queue, the
 * published status and tagged log lines. Free tests cover the throttle, clock text, handle masking
 * and kind names on their own.
 */
#include "app/alerts/PhoneAlerts.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/FakeMessageSender.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;
using Result = PhoneMessageSending::Result;

using FakeSender = testkit::FakeMessageSender;

// Turns a void task into one that yields true, so finish has a value that shows the task
// completed.
QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await task;
    co_return true;
}

void finishVoid(QCoro::Task<void> task) {
    EXPECT_TRUE(testkit::finish(finished(std::move(task))));
}

class PhoneAlertsTest : public ::testing::Test {
protected:
    // Alerts are on, and the handle is wrapped in spaces, so every send also shows the handle
    // being trimmed.
    PhoneAlertsTest() {
        m_config.phoneAlertsEnabled = true;
        m_config.phoneAlertHandle = QStringLiteral(" ana@example.com ");
    }

    // Lets every started task run to its next wait.
    void settle() {
        testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(30));
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& call : m_sender.calls) {
            out << call.text;
        }
        return out;
    }
    QString expected(const QString& body) const {
        // The machine name below contains a quote and %@ and appears in the text unchanged, so the
        // name is inserted as written rather than used as a format.
        return QStringLiteral("Wyndlark · Ana's \"Mac\" %@: ") + body;
    }

    Config m_config;
    bool m_online = true;
    bool m_lidClosed = true;
    runtime::ManualClock m_clock;
    FakeSender m_sender;
    testkit::LogCapture m_log;
    // The getters read the fixture's fields on each call, so a change a test makes takes effect at
    // the next raise or flush.
    PhoneAlerts m_alerts{[this] { return m_config; },
                         m_sender,
                         [this] { return m_online; },
                         [this] { return m_lidClosed; },
                         m_clock,
                         [] { return QStringLiteral("Ana's \"Mac\" %@"); }};
};

TEST_F(PhoneAlertsTest, SendsAnAdmittedAlertToTheNormalizedHandle) {
    // The percent is given only for batteryLow and fills the 18 in the text.
    m_alerts.raise(PhoneAlertKind::batteryLow, 18);
    m_alerts.raise(PhoneAlertKind::sessionEndedBattery);
    settle();
    ASSERT_EQ(m_sender.calls.size(), 2u);
    EXPECT_EQ(m_sender.calls[0].handle, QStringLiteral("ana@example.com"));
    EXPECT_EQ(texts(), (QStringList{
                           expected(QStringLiteral("Battery at 18%, Low Power Mode is on.")),
                           expected(QStringLiteral("The battery level cannot be read, the session "
                                                   "ends and the Mac goes back to sleep.")),
                       }));
    EXPECT_TRUE(m_sender.calls[0].text.startsWith(u"Wyndlark \u00B7 Ana's"));
    EXPECT_TRUE(m_alerts.queue().empty());
    // Raised alerts that are sent leave the status unset.
    EXPECT_EQ(m_alerts.status(), std::nullopt);
    // The log masks the address, keeping its first letter and its domain.
    EXPECT_EQ(m_log.tagged(),
              (QStringList{QStringLiteral("info: phone alert sent: batteryLow to a***@example.com"),
                           QStringLiteral("info: phone alert sent: sessionEndedBattery to "
                                          "a***@example.com")}));
}

TEST_F(PhoneAlertsTest, GatesInOrder) {
    // With alerts off and the lid open, the alert stops at the first gate and logs nothing.
    m_config.phoneAlertsEnabled = false;
    m_lidClosed = false;
    m_alerts.raise(PhoneAlertKind::hotspotLost);
    m_config.phoneAlertsEnabled = true;
    // Empty, invalid and blank handles are each dropped without a log line as well.
    for (const QString& handle : {QString(), QStringLiteral("nobody"), QStringLiteral("  ")}) {
        m_config.phoneAlertHandle = handle;
        m_alerts.raise(PhoneAlertKind::hotspotLost);
    }
    EXPECT_TRUE(m_log.tagged().isEmpty());

    // The lid gate leaves the throttle alone, so the same kind goes out with the lid closed.
    m_config.phoneAlertHandle = QStringLiteral("+1 (415) 555-0123");
    // Both raises happen at the same clock time: the first is logged as skipped and the second is
    // sent.
    m_alerts.raise(PhoneAlertKind::hotspotLost);
    m_lidClosed = true;
    m_alerts.raise(PhoneAlertKind::hotspotLost);
    settle();
    EXPECT_EQ(m_log.tagged(),
              (QStringList{QStringLiteral("info: phone alert hotspotLost skipped: the lid is open"),
                           QStringLiteral("info: phone alert sent: hotspotLost to ***23")}));
    ASSERT_EQ(m_sender.calls.size(), 1u);
    // The typed number is normalized before sending, and the log shows only its last two digits.
    EXPECT_EQ(m_sender.calls[0].handle, QStringLiteral("+14155550123"));
}

TEST_F(PhoneAlertsTest, ThrottlesEachKindForFifteenMinutes) {
    m_alerts.raise(PhoneAlertKind::helperLost);
    // At 899 s helperLost is still throttled while hotspotLost, never sent before, goes out; at
    // 900 s helperLost passes again, for three sends in all.
    m_clock.advance(Seconds(899));
    m_alerts.raise(PhoneAlertKind::helperLost);
    m_alerts.raise(PhoneAlertKind::hotspotLost);
    m_clock.advance(Seconds(1));
    m_alerts.raise(PhoneAlertKind::helperLost);
    settle();
    EXPECT_EQ(m_sender.calls.size(), 3u);
    EXPECT_TRUE(m_log.tagged().contains(
        QStringLiteral("info: phone alert helperLost skipped: one was sent in the last 15 min")));

    // A clock set back admits, and the earlier time is what counts from then on.
    m_clock.setWallTime(m_clock.now() - Seconds(3600));
    // The wall time is now 2700 s before the first send, earlier than the recorded time, so this
    // alert is admitted and recorded; 899 s later it is throttled against that new time, giving
    // four sends.
    m_alerts.raise(PhoneAlertKind::helperLost);
    m_clock.advance(Seconds(899));
    m_alerts.raise(PhoneAlertKind::helperLost);
    settle();
    EXPECT_EQ(m_sender.calls.size(), 4u);
}

TEST(PhoneAlertThrottleTest, TestAlertsAreNeverThrottledNorRecorded) {
    PhoneAlertThrottle throttle;
    const runtime::WallTime now = runtime::wallTime(1000);
    // Test alerts pass twice at the same moment and leave nothing in lastAdmitted.
    EXPECT_TRUE(throttle.admit(PhoneAlertKind::test, now));
    EXPECT_TRUE(throttle.admit(PhoneAlertKind::test, now));
    EXPECT_TRUE(throttle.lastAdmitted.empty());
    EXPECT_TRUE(throttle.admit(PhoneAlertKind::batteryLow, now));
    // The rejection at 899.9 s keeps the recorded time at now, so exactly 900 s passes.
    EXPECT_FALSE(throttle.admit(PhoneAlertKind::batteryLow, now + Seconds(899.9)));
    EXPECT_EQ(throttle.lastAdmitted.at(PhoneAlertKind::batteryLow), now);
    EXPECT_TRUE(throttle.admit(PhoneAlertKind::batteryLow, now + Seconds(900)));
}

TEST_F(PhoneAlertsTest, OfflineKeepsTheNewestTwentyAndSendsThemWhenTheNetworkReturns) {
    m_online = false;
    const auto start = m_clock.now();
    // Twenty-one batteryLow alerts 900 s apart, each clearing the throttle, with percents 0 to 20;
    // the queue keeps 20, so the alert with percent 0 is dropped.
    for (int i = 0; i < 21; ++i) {
        m_alerts.raise(PhoneAlertKind::batteryLow, i);
        m_clock.advance(Seconds(900));
    }
    settle();
    EXPECT_TRUE(m_sender.calls.empty());
    const auto queue = m_alerts.queue();
    ASSERT_EQ(queue.size(), 20u);
    EXPECT_EQ(queue.front().percent, 1);
    // A queued alert keeps the time it was raised: the oldest one left was raised 900 s after
    // start.
    EXPECT_EQ(queue.front().eventTime, start + Seconds(900));
    EXPECT_TRUE(m_log.tagged().contains(
        QStringLiteral("info: phone alert batteryLow waits for the network")));

    m_online = true;
    // When the network returns, the queue is sent oldest first, percent 1 to 20, and emptied.
    m_alerts.networkReturned();
    settle();
    ASSERT_EQ(m_sender.calls.size(), 20u);
    EXPECT_TRUE(m_sender.calls.front().text.contains(QStringLiteral("Battery at 1%")));
    EXPECT_TRUE(m_sender.calls.back().text.contains(QStringLiteral("Battery at 20%")));
    EXPECT_TRUE(m_alerts.queue().empty());
}

TEST_F(PhoneAlertsTest, NamesTheEventTimeFromSixtySecondsOn) {
    m_online = false;
    // The event is 30 s before the raise and is sent 29 s later, so it is 59 s old when sent and
    // its text carries no time.
    const auto eventTime = m_clock.now() - Seconds(30);
    m_alerts.raise(PhoneAlertKind::networkLostNoHotspot, std::nullopt, eventTime);
    m_clock.advance(Seconds(29));
    m_online = true;
    m_alerts.networkReturned();
    settle();
    m_online = false;
    // This event is 60 s old when sent, so its text ends with the local time it happened.
    m_alerts.raise(PhoneAlertKind::hotspotLost, std::nullopt, m_clock.now() - Seconds(30));
    m_clock.advance(Seconds(30));
    m_online = true;
    m_alerts.networkReturned();
    settle();
    const QString wifi = QStringLiteral("Wi-Fi lost and there is no backup hotspot.");
    // Now minus 60 s is exactly the second event's time.
    const QString clock =
        PhoneAlertText::clockText(m_clock.now() - Seconds(60), QTimeZone::systemTimeZone());
    EXPECT_EQ(texts(), (QStringList{expected(wifi),
                                    expected(QStringLiteral("The backup hotspot dropped. (event "
                                                            "at ") +
                                             clock + QStringLiteral(")"))}));
}

TEST(PhoneAlertTextTest, ClockTextIsLocalHoursAndMinutes) {
    const auto time = runtime::wallTime(1800000000); // 08:00:00 UTC
    EXPECT_EQ(PhoneAlertText::clockText(time, QTimeZone::utc()), QStringLiteral("08:00"));
    // 59 min 59 s after 08:00 UTC is 08:59:59, which Asia/Kolkata at UTC+5:30 shows as 14:29:
    // seconds are dropped, not rounded.
    EXPECT_EQ(PhoneAlertText::clockText(time + Seconds(59 * 60 + 59),
                                        QTimeZone(QByteArrayLiteral("Asia/Kolkata"))),
              QStringLiteral("14:29"));
    // Nine hours earlier crosses midnight into the previous day and shows 23:00.
    EXPECT_EQ(PhoneAlertText::clockText(time - Seconds(9 * 3600), QTimeZone::utc()),
              QStringLiteral("23:00"));
}

TEST_F(PhoneAlertsTest, FailuresAreDroppedAndPublished) {
    // The first send fails and is logged, and the next alert is still sent.
    m_sender.failures = {PhoneAlertError::other(QStringLiteral("no \"buddy\"\nforged line"))};
    m_alerts.raise(PhoneAlertKind::sessionEndedThermal);
    m_alerts.raise(PhoneAlertKind::batteryLow);
    settle();
    EXPECT_EQ(m_sender.calls.size(), 2u);
    EXPECT_EQ(m_alerts.status(), std::nullopt);
    // The description is quoted with its quotes and line feed escaped, so the log entry stays on
    // one line.
    EXPECT_EQ(m_log.tagged().front(),
              QStringLiteral("error: phone alert sessionEndedThermal not sent: other(\"no "
                             "\\\"buddy\\\"\\nforged line\")"));

    m_sender.failures = {PhoneAlertError::AutomationDenied{}};
    // An AutomationDenied failure is published as the Failed status.
    m_alerts.raise(PhoneAlertKind::helperLost);
    settle();
    EXPECT_EQ(m_alerts.status(),
              PhoneAlertStatus(PhoneAlertStatus::Failed{PhoneAlertError::AutomationDenied{}}));
}

TEST_F(PhoneAlertsTest, SwitchedOffDropsTheWholeQueueAtTheNextFlush) {
    m_online = false;
    m_alerts.raise(PhoneAlertKind::batteryLow, 30);
    m_alerts.raise(PhoneAlertKind::hotspotLost);
    settle();
    // The handle turns invalid while the two alerts wait, so the flush on the network's return
    // sends neither and clears the queue.
    m_config.phoneAlertHandle = QStringLiteral("not valid");
    m_online = true;
    m_alerts.networkReturned();
    settle();
    EXPECT_TRUE(m_alerts.queue().empty());
    EXPECT_TRUE(m_sender.calls.empty());
}

TEST_F(PhoneAlertsTest, AnAlertDroppedWhileItIsSentTakesNoOtherWithIt) {
    // hold keeps each send in flight until releaseOne.
    m_sender.hold = true;
    m_alerts.raise(PhoneAlertKind::batteryLow, 50);
    settle();
    ASSERT_EQ(m_sender.held.size(), 1u);
    // Twenty more while the first is in flight push it out of the queue.
    const PhoneAlertKind kinds[] = {PhoneAlertKind::hotspotLost, PhoneAlertKind::helperLost,
                                    PhoneAlertKind::sessionEndedError,
                                    PhoneAlertKind::networkLostNoHotspot};
    // Raises 900 s apart, with four kinds in turn, bring each kind back every 3600 s, so every one
    // passes the throttle; with the alert in flight that makes 21, one more than the queue holds.
    for (int i = 0; i < 20; ++i) {
        m_clock.advance(Seconds(900));
        m_alerts.raise(kinds[i % 4]);
    }
    settle();
    EXPECT_EQ(m_alerts.queue().size(), 20u);
    EXPECT_EQ(m_sender.held.size(), 1u);
    const std::vector<PhoneAlert> waiting = m_alerts.queue();
    // Finishing the send that was pushed out must remove nothing from the queue.
    m_sender.releaseOne();
    settle();
    // The sent alert was no longer queued: all twenty still wait, the oldest now in flight.
    EXPECT_EQ(m_alerts.queue(), waiting);
    while (!m_sender.held.empty()) {
        m_sender.releaseOne();
        settle();
    }
    // All 21 alerts reach the sender, the pushed-out one included.
    EXPECT_EQ(m_sender.calls.size(), 21u);
    EXPECT_TRUE(m_alerts.queue().empty());
}

TEST_F(PhoneAlertsTest, TestSendSkipsEveryGate) {
    m_config.phoneAlertsEnabled = false;
    m_lidClosed = false;
    m_online = false;
    std::vector<std::optional<PhoneAlertStatus>> seen;
    QObject::connect(&m_alerts, &PhoneAlerts::statusChanged,
                     [&] { seen.push_back(m_alerts.status()); });

    // An invalid handle publishes Failed at once, with no Sending before it.
    finishVoid(m_alerts.sendTest(QStringLiteral("bad handle")));
    m_clock.advance(Seconds(600));
    // Alerts off, lid open and offline do not stop test sends, and two in a row are not throttled:
    // each publishes Sending and then Sent.
    finishVoid(m_alerts.sendTest(QStringLiteral(" 555 0199 ")));
    finishVoid(m_alerts.sendTest(QStringLiteral("5550199")));
    EXPECT_EQ(seen, (std::vector<std::optional<PhoneAlertStatus>>{
                        PhoneAlertStatus::Failed{PhoneAlertError::InvalidHandle{}},
                        PhoneAlertStatus::Sending{}, PhoneAlertStatus::Sent{},
                        PhoneAlertStatus::Sending{}, PhoneAlertStatus::Sent{}}));
    ASSERT_EQ(m_sender.calls.size(), 2u);
    EXPECT_EQ(
        m_sender.calls[0].text,
        expected(QStringLiteral("Test alert. If you read this on your iPhone, alerts work.")));
    // The log shows the typed number only as its last two digits.
    EXPECT_EQ(m_log.tagged().front(), QStringLiteral("info: phone alert sent: test to ***99"));

    m_sender.failures = {PhoneAlertError::NoIMessageAccount{}};
    // A failed test send is logged as an error with the failure's name.
    finishVoid(m_alerts.sendTest(QStringLiteral("5550199")));
    EXPECT_EQ(m_log.tagged().back(),
              QStringLiteral("error: phone alert test not sent: noIMessageAccount"));
}

TEST_F(PhoneAlertsTest, ClearingTheStatusTellsObserversOnlyWhenThereWasOne) {
    int changes = 0;
    QObject::connect(&m_alerts, &PhoneAlerts::statusChanged, [&] { ++changes; });
    m_alerts.clearStatus();
    EXPECT_EQ(changes, 0) << "nothing to clear";

    m_sender.failures = {PhoneAlertError::AutomationDenied{}};
    finishVoid(m_alerts.sendTest(QStringLiteral("5550199")));
    ASSERT_EQ(m_alerts.status(),
              PhoneAlertStatus(PhoneAlertStatus::Failed{PhoneAlertError::AutomationDenied{}}));
    changes = 0;
    // Clearing a Failed status notifies once; clearing again finds nothing and stays silent.
    m_alerts.clearStatus();
    EXPECT_EQ(m_alerts.status(), std::nullopt);
    EXPECT_EQ(changes, 1);
    m_alerts.clearStatus();
    EXPECT_EQ(changes, 1);
}

TEST(PhoneAlertsMaskTest, MasksHandles) {
    // An address keeps its first character and its domain; a number keeps only its last two
    // digits.
    EXPECT_EQ(PhoneAlerts::maskedHandle(QStringLiteral("ana@example.com")),
              QStringLiteral("a***@example.com"));
    EXPECT_EQ(PhoneAlerts::maskedHandle(QStringLiteral("+14155550123")), QStringLiteral("***23"));
}

TEST(PhoneAlertKindTest, TextFormIsTheCaseName) {
    for (const PhoneAlertKind kind : kAllPhoneAlertKinds) {
        // Every kind's text form parses back to the same kind.
        EXPECT_EQ(phoneAlertKindFromString(toString(kind)), kind);
    }
    EXPECT_EQ(toString(PhoneAlertKind::networkLostNoHotspot),
              QStringLiteral("networkLostNoHotspot"));
    // Parsing is case sensitive, so a capitalized name is no kind.
    EXPECT_EQ(phoneAlertKindFromString(QStringLiteral("BatteryLow")), std::nullopt);
}

} // namespace
} // namespace wyndlark
