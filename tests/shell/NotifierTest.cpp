/*
 * Checks how Notifier posts through the simulated notification centre. Each post is logged.
 * Authorization is requested at most once. Posts go out without waiting for the answer, and
 * failures are reported only in the log. The fixture's logged() filters the centre's JSON log by
 * event, and logs() pumps the event loop until a tagged line appears, since answers arrive
 * asynchronously. Simulator commands hold and release answers or make adds fail, controlling
 * timing and errors.
 */
#include "app/shell/notifications/Notifier.h"
#include "platform/UserNotificationCenter.h"
#include "runtime/MainThread.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QJsonArray>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>

namespace wyndlark {
namespace {

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }

    // The centre's log lines of one event.
    [[nodiscard]] std::vector<QJsonObject> logged(const QString& event) const {
        std::vector<QJsonObject> found;
        for (const QJsonObject& line : platform::UserNotificationCenter::log(m_machine.root())) {
            if (line.value(QStringLiteral("event")).toString() == event) {
                found.push_back(line);
            }
        }
        return found;
    }
    [[nodiscard]] bool logs(const QString& line) const {
        return testkit::pumpUntil([&] { return m_log.tagged().contains(line); });
    }

    testkit::SimulatedMachine m_machine;
    testkit::LogCapture m_log;
    platform::UserNotificationCenter m_center{m_machine.root()};
};

// Built for use outside an app bundle, the notifier writes nothing to the centre. It logs one line
// about logging instead, then one line per post.
TEST_F(NotifierTest, OutsideABundleEveryPostIsOnlyItsLogLine) {
    Notifier notifier(m_center, false);
    notifier.requestAuthorizationIfNeeded();
    notifier.post(QStringLiteral("A"), QStringLiteral("B"));

    EXPECT_EQ(
        m_log.tagged(),
        (QStringList{"info: notifications unavailable outside an app bundle; will log instead",
                     "info: notify: A - B"}));
    EXPECT_TRUE(platform::UserNotificationCenter::log(m_machine.root()).empty());
}

TEST_F(NotifierTest, TwoThreadsPostingFirstWhileTheAnswerIsHeldSendOneRequestAndTwoNotifications) {
    // Holding the answer keeps the first request outstanding while two threads post at once.
    ASSERT_EQ(m_machine.sim({"notifications", "answer", "hold"}), 0);
    Notifier notifier(m_center, true);
    std::thread first([&] { notifier.post(QStringLiteral("Same"), QStringLiteral("text")); });
    std::thread second([&] { notifier.post(QStringLiteral("Same"), QStringLiteral("text")); });
    first.join();
    second.join();

    // Both posts went out without waiting for the answer, which is still held.
    const auto requests = logged(QStringLiteral("requestAuthorization"));
    ASSERT_EQ(requests.size(), 1u);
    // One request asks for alert and sound, but the added notifications carry no sound key.
    EXPECT_EQ(requests.front().value(QStringLiteral("options")).toArray(),
              (QJsonArray{"alert", "sound"}));
    const auto added = logged(QStringLiteral("add"));
    ASSERT_EQ(added.size(), 2u);
    QSet<QString> identifiers;
    for (const QJsonObject& line : added) {
        EXPECT_EQ(line.value(QStringLiteral("title")).toString(), "Same");
        EXPECT_FALSE(line.contains(QStringLiteral("sound")));
        identifiers.insert(line.value(QStringLiteral("identifier")).toString());
    }
    // Identical title and text still give two distinct identifiers, so neither add replaces the
    // other.
    EXPECT_EQ(identifiers.size(), 2);
    EXPECT_EQ(m_log.infos().count(QStringLiteral("notify: Same - text")), 2);
    EXPECT_FALSE(m_log.infos().contains(QStringLiteral("notification authorization granted")));

    ASSERT_EQ(m_machine.sim({"notifications", "answer", "release"}), 0);
    // Releasing the answer lets the grant be logged. After that, a further request and post add no
    // second request.
    EXPECT_TRUE(logs(QStringLiteral("info: notification authorization granted")));
    notifier.requestAuthorizationIfNeeded();
    notifier.post(QStringLiteral("Later"), QStringLiteral("post"));
    EXPECT_EQ(logged(QStringLiteral("requestAuthorization")).size(), 1u);
}

// Asking before the first post is itself the only request, and the post does not ask again.
TEST_F(NotifierTest, AskingBeforeAnyPostIsTheOneRequest) {
    Notifier notifier(m_center, true);
    notifier.requestAuthorizationIfNeeded();
    notifier.post(QStringLiteral("A"), QStringLiteral("B"));
    EXPECT_EQ(logged(QStringLiteral("requestAuthorization")).size(), 1u);
    EXPECT_EQ(logged(QStringLiteral("add")).size(), 1u);
}

TEST_F(NotifierTest, ReportsEachAnswerAndAFailedAddOnlyInTheLog) {
    const struct {
        std::vector<QStringList> setup;
        QStringList lines;
    } cases[] = {
        {{{"answer", "deny"}}, {"info: notification authorization denied"}},
        {{{"answer", "error", "no centre"}},
         {"error: notification authorization failed: no centre",
          "info: notification authorization denied"}},
        // The answer held, so that only the add reports.
        {{{"answer", "hold"}, {"fail-add", "quota exceeded"}},
         {"error: notification post failed: quota exceeded"}},
    };
    for (const auto& c : cases) {
        for (const QStringList& setting : c.setup) {
            ASSERT_EQ(m_machine.sim(QStringList{"notifications"} + setting), 0);
        }
        m_log.clear();
        Notifier notifier(m_center, true);
        notifier.post(QStringLiteral("T"), QStringLiteral("B"));
        const QStringList expected = QStringList{"info: notify: T - B"} + c.lines;
        // The loop waits until at least the expected number of lines arrive, then compares them
        // exactly. An extra late line would then fail the comparison.
        EXPECT_TRUE(testkit::pumpUntil([&] { return m_log.tagged().size() >= expected.size(); }));
        EXPECT_EQ(m_log.tagged(), expected);

        // Release comes last, so the answer held by the third case is given only after grant is
        // set again and the status reset to 0.
        for (const QStringList& reset : {QStringList{"fail-add", "off"},
                                         {"answer", "grant"},
                                         {"status", "0"},
                                         {"answer", "release"}}) {
            ASSERT_EQ(m_machine.sim(QStringList{"notifications"} + reset), 0);
        }
        // Every request answered before the next case.
        EXPECT_TRUE(runtime::WorkerCount::waitForNone(10000));
    }
}

// The title embeds a newline and a JSON event, and the body a quote and a newline. The centre must
// still log one request and one add, and the body must come back unchanged.
TEST_F(NotifierTest, TextsCannotForgeLinesOfTheCentresLog) {
    Notifier notifier(m_center, true);
    notifier.post(QStringLiteral("A\n{\"event\":\"requestAuthorization\"}"),
                  QStringLiteral("\"}\n"));
    EXPECT_EQ(logged(QStringLiteral("requestAuthorization")).size(), 1u);
    const auto added = logged(QStringLiteral("add"));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front().value(QStringLiteral("body")).toString(), "\"}\n");
}

} // namespace
} // namespace wyndlark
