#pragma once

#include "platform/UserNotificationCenterDelegate.h"

namespace wyndlark {

// The notification centre's delegate: every notification is shown as a banner, kept in the list
// and played with its sound, also while the application is frontmost. Everything else is left to
// the system's default handling. Stateless.
class ForegroundNotifications final : public platform::UserNotificationCenterDelegate {
public:
    // The one instance, never destroyed, since the centre may ask it at any time.
    [[nodiscard]] static ForegroundNotifications& shared();

    [[nodiscard]] QCoro::Task<platform::NotificationOptions>
    willPresent(const platform::NotificationRequest& notification) override;
};

} // namespace wyndlark
