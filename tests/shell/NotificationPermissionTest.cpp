/*
 * Checks SystemNotificationPermission and ForegroundNotifications against the simulated
 * notification centre. setStatus sets the raw authorization status through the simulator.
 * permission() builds a permission with a chosen inside-bundle answer and an opener that records
 * each URL and reports failure for URLs listed in m_refused. requests() counts
 * requestAuthorization events in the centre's log. testkit::finish gives the result of each
 * asynchronous query.
 */
#include "app/shell/notifications/ForegroundNotifications.h"
#include "app/shell/notifications/Notifier.h"
#include "app/shell/notifications/SystemNotificationPermission.h"
#include "app/shell/reminder/ReminderScheduler.h"
#include "platform/UserNotificationCenter.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

class NotificationPermissionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }

    void setStatus(std::int64_t status) {
        ASSERT_EQ(m_machine.sim({"notifications", "status", QString::number(status)}), 0);
    }
    // Refusing a URL drives openSettings on to its fallback pane.
    [[nodiscard]] SystemNotificationPermission permission(bool insideAppBundle = true) {
        return SystemNotificationPermission(
            m_center, [insideAppBundle] { return insideAppBundle; },
            [this](const QUrl& url) {
                m_opened << url.toString();
                return !m_refused.contains(url.toString());
            });
    }
    [[nodiscard]] std::size_t requests() const {
        std::size_t count = 0;
        for (const QJsonObject& line : platform::UserNotificationCenter::log(m_machine.root())) {
            count +=
                line.value(QStringLiteral("event")).toString() == u"requestAuthorization" ? 1 : 0;
        }
        return count;
    }

    testkit::SimulatedMachine m_machine;
    testkit::LogCapture m_log;
    platform::UserNotificationCenter m_center{m_machine.root()};
    QStringList m_opened;
    QStringList m_refused;
};

TEST_F(NotificationPermissionTest, MapsEveryRawStatus) {
    // 0 and the out-of-range 9 and -1 map to notDetermined, 1 to denied, and 2 to 4 to granted.
    const std::pair<std::int64_t, NotificationAuthorization> cases[] = {
        {0, NotificationAuthorization::notDetermined},
        {1, NotificationAuthorization::denied},
        {2, NotificationAuthorization::granted},
        {3, NotificationAuthorization::granted},
        {4, NotificationAuthorization::granted},
        {9, NotificationAuthorization::notDetermined},
        {-1, NotificationAuthorization::notDetermined},
    };
    for (const auto& [status, expected] : cases) {
        setStatus(status);
        auto permission = this->permission();
        EXPECT_EQ(testkit::finish(permission.authorization()), expected) << status;
    }
}

TEST_F(NotificationPermissionTest, RequestGivesTheStatusReadAfterTheAnswer) {
    // The result is the status read after the answer, not the answer itself. Status 1 stays denied
    // even when the answer would grant. Status 3 stays granted after a failed request, which is
    // still logged as an error.
    const struct {
        std::int64_t status;
        QStringList answer;
        NotificationAuthorization result;
        QStringList errors;
    } cases[] = {
        {0, {"grant"}, NotificationAuthorization::granted, {}},
        {0, {"deny"}, NotificationAuthorization::denied, {}},
        // Refused earlier: the user is not asked again, whatever the answer would be.
        {1, {"grant"}, NotificationAuthorization::denied, {}},
        // A failed request whose granted flag says no, while the settings allow notifications.
        {3,
         {"error", "busy"},
         NotificationAuthorization::granted,
         {"notification authorization failed: busy"}},
    };
    for (const auto& c : cases) {
        setStatus(c.status);
        ASSERT_EQ(m_machine.sim(QStringList{"notifications", "answer"} + c.answer), 0);
        m_log.clear();
        auto permission = this->permission();
        EXPECT_EQ(testkit::finish(permission.request()), c.result) << c.status;
        EXPECT_EQ(m_log.errors(), c.errors);
    }
}

// Outside a bundle, both queries return unavailable without a request reaching the centre.
TEST_F(NotificationPermissionTest, OutsideABundleIsUnavailableAndNeverAsks) {
    auto permission = this->permission(false);
    EXPECT_EQ(testkit::finish(permission.authorization()), NotificationAuthorization::unavailable);
    EXPECT_EQ(testkit::finish(permission.request()), NotificationAuthorization::unavailable);
    EXPECT_EQ(requests(), 0u);
}

TEST_F(NotificationPermissionTest, OpensTheGeneralPaneOnlyWhenTheApplicationsDoesNotOpen) {
    // The app's own pane is addressed by its bundle identifier; the general pane has no id.
    const QString own =
        QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=") +
        QString::fromUtf8(build::kBundleIdentifier);
    const QString general =
        QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension");
    permission().openSettings();
    EXPECT_EQ(m_opened, QStringList{own});

    m_opened.clear();
    m_refused = {own};
    permission().openSettings();
    // The general pane is tried second, and only after the opener refuses the app's own pane.
    EXPECT_EQ(m_opened, (QStringList{own, general}));
}

TEST_F(NotificationPermissionTest, EveryNotificationIsPresentedAsABannerInTheListWithSound) {
    // The shared delegate is installed so that presentations, with their options, appear in the
    // centre's log.
    m_center.setDelegate(&ForegroundNotifications::shared());
    runtime::ManualClock clock;
    ReminderScheduler reminder(clock, m_center, true);
    Notifier notifier(m_center, true);
    notifier.post(QStringLiteral("Session ended"), QStringLiteral("Sleep is back."));
    reminder.sync(clock.now() + runtime::Seconds(301));
    clock.advance(runtime::Seconds(1));

    std::vector<QJsonObject> presented;
    // Presentation is asynchronous, so the loop is pumped until two presents are logged: one for
    // the notifier's post and one for the reminder.
    EXPECT_TRUE(testkit::pumpUntil([&] {
        presented.clear();
        for (const QJsonObject& line : platform::UserNotificationCenter::log(m_machine.root())) {
            if (line.value(QStringLiteral("event")).toString() == u"present") {
                presented.push_back(line);
            }
        }
        return presented.size() == 2;
    }));
    for (const QJsonObject& line : presented) {
        EXPECT_EQ(line.value(QStringLiteral("options")).toArray(),
                  (QJsonArray{"banner", "list", "sound"}));
    }
    // The delegate is detached before the centre is destroyed at the end of the test.
    m_center.setDelegate(nullptr);
}

} // namespace
} // namespace wyndlark
