#pragma once

#include "app/alerts/PhoneAlertKind.h"
#include "runtime/Clock.h"

#include <optional>

namespace wyndlark {

// Raises phone alerts; the live implementation is PhoneAlerts. Main thread.
class PhoneAlerting {
public:
    virtual ~PhoneAlerting() = default;
    // Queues one alert of `kind`, with an optional battery percentage and the time of the event
    // (absent: now). Returns at once; the sending happens in a task.
    virtual void raise(PhoneAlertKind kind, std::optional<int> percent = std::nullopt,
                       std::optional<runtime::WallTime> at = std::nullopt) = 0;
    // Admitted alerts wait to be sent.
    [[nodiscard]] virtual bool hasQueued() const = 0;
    // The network is back: starts a task that sends what waits.
    virtual void networkReturned() = 0;
};

} // namespace wyndlark
