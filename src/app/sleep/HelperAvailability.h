#pragma once

#include "app/sleep/LoginItemStatus.h"

namespace wyndlark {

// Whether the helper daemon is registered and enabled, asked afresh on every read. Any thread.
class HelperAvailability {
public:
    virtual ~HelperAvailability() = default;

    [[nodiscard]] virtual LoginItemStatus status() const = 0;
};

} // namespace wyndlark
