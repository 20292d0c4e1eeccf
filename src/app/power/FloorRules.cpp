/*
 * Pure rules with no state: from one reading and the settings they pick at most one action,
 * checking in a fixed order that differs slightly between a percentage reading and the others.
 */
#include "app/power/FloorRules.h"

namespace wyndlark {

namespace {

using Action = FloorRules::Action;
using LowPowerCause = FloorRules::LowPowerCause;

// A cause turns Low Power Mode on only when it is not already ours.
std::vector<Action> forCause(LowPowerCause cause, bool ours) {
    // Already on for us: nothing to switch.
    if (ours) {
        return {};
    }
    return {Action::EnableLowPower{cause}};
}

// With no cause, only a Low Power Mode that we switched on is switched off; one the user set is
// left alone.
std::vector<Action> noCause(bool ours) {
    if (ours) {
        return {Action::DisableLowPower{}};
    }
    return {};
}

std::vector<Action> endFor(EndReason reason) {
    return {Action::EndSession{reason}};
}

} // namespace

std::vector<FloorRules::Action> FloorRules::actions(const BatteryStatus& battery, bool isCharging,
                                                    platform::ThermalState thermal, bool lidClosed,
                                                    const Config& config, bool lowPowerSetByUs) {
    // Heat counts only when thermal rules are on in the settings.
    const bool critical = config.thermalRules && thermal == platform::ThermalState::critical;
    const bool serious = config.thermalRules && thermal == platform::ThermalState::serious;
    const bool lid = lidClosed && config.lowPowerOnLidClose;

    if (const auto* percent = battery.as<BatteryStatus::Percent>()) {
        const qint64 p = percent->value;
        // An empty battery ends the session even when the Mac is also hot.
        if (!isCharging && p < config.endFloor) {
            return endFor(EndReason::batteryFloor);
        }
        if (critical) {
            return endFor(EndReason::thermalCritical);
        }
        if (serious) {
            return forCause(LowPowerCause::thermal, lowPowerSetByUs);
        }
        // With floors of 5 and 20, a reading of 12 on battery asks for Low Power Mode, unless a
        // serious thermal state has already asked for it.
        if (!isCharging && p < config.lowPowerFloor) {
            return forCause(LowPowerCause::battery, lowPowerSetByUs);
        }
        if (lid) {
            return forCause(LowPowerCause::lid, lowPowerSetByUs);
        }
        return noCause(lowPowerSetByUs);
    }

    // Without a percentage, a critical thermal state comes first.
    if (critical) {
        return endFor(EndReason::thermalCritical);
    }
    // One unreadable reading may be a glitch; a floor of 0 means the user never wants an end.
    const auto* unreadable = battery.as<BatteryStatus::Unreadable>();
    // Needs two unreadable readings in a row, on battery, with an end floor of at least 1;
    // Unreadable{1} or a charger never ends it.
    if (unreadable && !isCharging && unreadable->misses >= 2 && config.endFloor >= 1) {
        return endFor(EndReason::batteryUnreadable);
    }
    if (serious) {
        return forCause(LowPowerCause::thermal, lowPowerSetByUs);
    }
    if (lid) {
        return forCause(LowPowerCause::lid, lowPowerSetByUs);
    }
    return noCause(lowPowerSetByUs);
}

std::optional<FloorRules::LowPowerCause>
FloorRules::causeNow(const BatteryStatus& battery, bool isCharging, platform::ThermalState thermal,
                     bool lidClosed, const Config& config) {
    // Same order as the Low Power Mode rules in actions(), without the ends, so thermal wins over
    // battery and battery over lid.
    if (config.thermalRules && thermal == platform::ThermalState::serious) {
        return LowPowerCause::thermal;
    }
    const auto* percent = battery.as<BatteryStatus::Percent>();
    if (percent && !isCharging && percent->value < config.lowPowerFloor) {
        return LowPowerCause::battery;
    }
    if (lidClosed && config.lowPowerOnLidClose) {
        return LowPowerCause::lid;
    }
    return std::nullopt;
}

} // namespace wyndlark
