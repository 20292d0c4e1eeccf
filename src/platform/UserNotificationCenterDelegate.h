#pragma once

#include "platform/NotificationRequest.h"

#include <QCoroTask>

namespace wyndlark::platform {

// What the notification centre asks the application about its notifications.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;

    // How a notification about to be shown while the application runs is presented. Asked on the
    // main thread.
    [[nodiscard]] virtual QCoro::Task<NotificationOptions>
    willPresent(const NotificationRequest& notification) = 0;
};

} // namespace wyndlark::platform
