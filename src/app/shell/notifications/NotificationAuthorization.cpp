/*
 * Maps the framework's raw authorization number onto the setup assistant's permission values; this
 * function never produces unavailable.
 */
#include "app/shell/notifications/NotificationAuthorization.h"

namespace wyndlark {

NotificationAuthorization notificationAuthorizationFromStatus(std::int64_t status) {
    switch (status) {
    case 1:
        return NotificationAuthorization::denied;
    case 2:
    case 3:
    case 4:
        return NotificationAuthorization::granted;
    default:
        return NotificationAuthorization::notDetermined;
    }
}

} // namespace wyndlark
