#pragma once

#include "app/shell/notifications/NotificationAuthorization.h"

#include <QCoroTask>

namespace wyndlark {

// The notification permission as the setup assistant and the settings handle it: read it, ask
// for it, and send the user to the system's settings for it.
class NotificationPermissioning {
public:
    virtual ~NotificationPermissioning() = default;

    [[nodiscard]] virtual QCoro::Task<NotificationAuthorization> authorization() = 0;
    // Asks the user, and gives the permission as it stands after the answer.
    [[nodiscard]] virtual QCoro::Task<NotificationAuthorization> request() = 0;
    virtual void openSettings() = 0;
};

} // namespace wyndlark
