#pragma once

#include "app/sleep/LoginItemStatus.h"
#include "platform/ServiceManagementError.h"

#include <expected>

namespace wyndlark {

// The helper daemon's registration, for those who may only read it or remove it.
class HelperRegistration {
public:
    virtual ~HelperRegistration() = default;

    [[nodiscard]] virtual LoginItemStatus status() const = 0;
    [[nodiscard]] virtual std::expected<void, platform::ServiceManagementError>
    unregister() const = 0;
};

} // namespace wyndlark
