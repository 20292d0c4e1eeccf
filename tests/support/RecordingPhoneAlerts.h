#pragma once

#include "app/alerts/PhoneAlerting.h"

#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// Records every phone alert raised instead of sending it. `during` runs inside every raise.
class RecordingPhoneAlerts final : public PhoneAlerting {
public:
    struct Raised {
        PhoneAlertKind kind;
        std::optional<int> percent;
        std::optional<runtime::WallTime> at;
        bool operator==(const Raised&) const = default;
    };

    std::vector<Raised> raised;
    std::function<void()> during;

    void raise(PhoneAlertKind kind, std::optional<int> percent,
               std::optional<runtime::WallTime> at) override {
        if (during) {
            during();
        }
        raised.push_back({kind, percent, at});
    }

    // What hasQueued answers, and the times the waiting alerts were let go.
    bool queued = false;
    int networkReturns = 0;

    [[nodiscard]] bool hasQueued() const override { return queued; }
    void networkReturned() override { ++networkReturns; }
};

} // namespace wyndlark::testkit
