#pragma once

#include "app/alerts/PhoneAlertKind.h"
#include "runtime/Clock.h"

#include <map>

namespace wyndlark {

// At most one alert of a kind per interval. Test alerts are never throttled nor recorded.
struct PhoneAlertThrottle {
    std::map<PhoneAlertKind, runtime::WallTime> lastAdmitted;
    runtime::Seconds interval{900};

    // Whether an alert of `kind` may go out at `now`; when it may, `now` is recorded for it. A
    // clock set back before the recorded time admits, so a wrong clock cannot silence a kind.
    [[nodiscard]] bool admit(PhoneAlertKind kind, runtime::WallTime now);

    friend bool operator==(const PhoneAlertThrottle&, const PhoneAlertThrottle&) = default;
};

} // namespace wyndlark
