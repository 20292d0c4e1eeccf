/*
 * Supplies the notification centre's delegate as one heap instance that is never deleted, whose
 * willPresent always answers banner, list and sound, even while the application is frontmost.
 */
#include "app/shell/notifications/ForegroundNotifications.h"

namespace wyndlark {

ForegroundNotifications& ForegroundNotifications::shared() {
    static auto* delegate = new ForegroundNotifications();
    return *delegate;
}

QCoro::Task<platform::NotificationOptions>
ForegroundNotifications::willPresent(const platform::NotificationRequest&) {
    co_return platform::NotificationOptions{QStringLiteral("banner"), QStringLiteral("list"),
                                            QStringLiteral("sound")};
}

} // namespace wyndlark
