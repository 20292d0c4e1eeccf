#pragma once

#include "app/power/BatteryStatus.h"
#include "app/session/model/EndReason.h"
#include "app/state/Config.h"
#include "platform/ProcessThermalState.h"
#include "runtime/OneOf.h"

#include <optional>
#include <vector>

namespace wyndlark {

// The cases of FloorRules::Action.
struct FloorRuleActionCases {
    // Why Low Power Mode is wanted, in the order the reasons are weighed.
    enum class LowPowerCause { battery, thermal, lid };

    struct EnableLowPower {
        LowPowerCause cause = LowPowerCause::battery;
        bool operator==(const EnableLowPower&) const = default;
    };
    struct EndSession {
        EndReason reason = EndReason::batteryFloor;
        bool operator==(const EndSession&) const = default;
    };
    // Switches off the Low Power Mode this system switched on.
    struct DisableLowPower {
        bool operator==(const DisableLowPower&) const = default;
    };
};

// The battery, heat and lid rules of a session: from one reading of the machine and the
// settings, whether to switch Low Power Mode on or off or to end the session.
struct FloorRules {
    using LowPowerCause = FloorRuleActionCases::LowPowerCause;

    class Action : public runtime::OneOf<FloorRuleActionCases::EnableLowPower,
                                         FloorRuleActionCases::EndSession,
                                         FloorRuleActionCases::DisableLowPower> {
    public:
        using EnableLowPower = FloorRuleActionCases::EnableLowPower;
        using EndSession = FloorRuleActionCases::EndSession;
        using DisableLowPower = FloorRuleActionCases::DisableLowPower;
        using OneOf::OneOf;
    };

    // The first rule that applies gives the result: none or one action. `lowPowerSetByUs` is
    // whether the Low Power Mode now on was switched on by this system; a cause asks to switch
    // it on only when it is not, and with no cause it is switched off only when it is.
    [[nodiscard]] static std::vector<Action> actions(const BatteryStatus& battery, bool isCharging,
                                                     platform::ThermalState thermal, bool lidClosed,
                                                     const Config& config, bool lowPowerSetByUs);

    // The cause that holds now, weighed heat first, then a battery below the Low Power Mode
    // floor on battery power, then a closed lid; none when no cause holds.
    [[nodiscard]] static std::optional<LowPowerCause>
    causeNow(const BatteryStatus& battery, bool isCharging, platform::ThermalState thermal,
             bool lidClosed, const Config& config);
};

} // namespace wyndlark
