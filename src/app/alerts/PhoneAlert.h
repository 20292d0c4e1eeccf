#pragma once

#include "app/alerts/PhoneAlertKind.h"
#include "runtime/Clock.h"

#include <optional>

namespace wyndlark {

// One admitted event waiting to be sent.
struct PhoneAlert {
    PhoneAlertKind kind = PhoneAlertKind::test;
    runtime::WallTime eventTime;
    // The battery level in percent, for the battery kinds.
    std::optional<int> percent;

    friend bool operator==(const PhoneAlert&, const PhoneAlert&) = default;
};

} // namespace wyndlark
