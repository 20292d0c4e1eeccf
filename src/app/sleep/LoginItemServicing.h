#pragma once

#include "app/sleep/LoginItemStatus.h"
#include "platform/ServiceManagementError.h"

#include <expected>

namespace wyndlark {

// Something the system's service management registers for this application (the helper daemon,
// the launch-at-login item). Every call asks the system afresh and blocks for as long as it takes.
class LoginItemServicing {
public:
    virtual ~LoginItemServicing() = default;

    [[nodiscard]] virtual LoginItemStatus status() const = 0;
    // Fail with the framework's error, unchanged.
    [[nodiscard]] virtual std::expected<void, platform::ServiceManagementError>
    registerService() const = 0;
    [[nodiscard]] virtual std::expected<void, platform::ServiceManagementError>
    unregister() const = 0;
    // Opens the system's Login Items settings, where the user approves what waits for approval.
    virtual void openSystemSettingsLoginItems() const = 0;
};

} // namespace wyndlark
