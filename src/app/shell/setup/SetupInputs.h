#pragma once

#include "app/shell/notifications/NotificationAuthorization.h"
#include "app/sleep/LoginItemStatus.h"
#include "platform/LocationAuthorization.h"

namespace wyndlark {

// Everything the setup steps' states depend on, read at one moment.
struct SetupInputs {
    LoginItemStatus helperStatus = LoginItemStatus::NotRegistered{};
    // The sudoers rule that lets the user run pmset without a password.
    bool hasSudoersRule = false;
    platform::LocationAuthorization locationStatus = platform::LocationAuthorization::notDetermined;
    NotificationAuthorization notificationStatus = NotificationAuthorization::notDetermined;
    LoginItemStatus loginItemStatus = LoginItemStatus::NotRegistered{};

    bool operator==(const SetupInputs&) const = default;
};

} // namespace wyndlark
