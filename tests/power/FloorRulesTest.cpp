/*
 * Table tests for the FloorRules functions. actions() maps one battery, charging, thermal and lid
 * reading, the config, and whether Low Power Mode is ours to a list of actions; causeNow() names
 * the cause that holds at the moment. Rows start from a shared base config (switch on below 40%,
 * end below 10%, thermal and lid rules on), which a row may change through its settings function.
 * Each expected list holds at most one action, and together the rows fix the precedence: session
 * ends, then the thermal, battery and lid causes, then switching off a mode that is ours.
 */
#include "app/power/FloorRules.h"

#include <gtest/gtest.h>
#include <ostream>

namespace wyndlark {

// Readable failures: "end batteryFloor", "on 1" (the cause's number), "off".
void PrintTo(const FloorRules::Action& action, std::ostream* os) {
    using Action = FloorRules::Action;
    // as<T>() yields a pointer only for the alternative the action holds, so the chain falls
    // through to "off" for DisableLowPower; a cause is printed as its enum number.
    if (const auto* end = action.as<Action::EndSession>()) {
        *os << "end " << rawValue(end->reason).toStdString();
    } else if (const auto* enable = action.as<Action::EnableLowPower>()) {
        *os << "on " << static_cast<int>(enable->cause);
    } else {
        *os << "off";
    }
}

namespace {

using Action = FloorRules::Action;
using Cause = FloorRules::LowPowerCause;
using platform::ThermalState;

// Named actions for each end reason and each cause, compared by value with the result of
// actions().
const Action kEndFloor = Action::EndSession{EndReason::batteryFloor};
const Action kEndUnreadable = Action::EndSession{EndReason::batteryUnreadable};
const Action kEndHot = Action::EndSession{EndReason::thermalCritical};
const Action kOnBattery = Action::EnableLowPower{Cause::battery};
const Action kOnThermal = Action::EnableLowPower{Cause::thermal};
const Action kOnLid = Action::EnableLowPower{Cause::lid};
const Action kOff = Action::DisableLowPower{};

// Short builders, so that rows read as percent(35) or misses(2), the count of misses in a row.
BatteryStatus percent(qint64 p) {
    return BatteryStatus::Percent{p};
}
BatteryStatus misses(int count) {
    return BatteryStatus::Unreadable{count};
}

// Fields follow the parameter order of actions(). ours says whether the current Low Power Mode was
// switched on by us.
struct Row {
    const char* what;
    BatteryStatus battery;
    bool charging = false;
    ThermalState thermal = ThermalState::nominal;
    bool lidClosed = false;
    bool ours = false;
    std::vector<Action> expected;
    // Settings that differ from lowPowerFloor 40, endFloor 10, thermal rules and lid rule on.
    std::function<void(Config&)> settings = nullptr;
};

TEST(FloorRulesTest, TheFirstRuleThatAppliesDecides) {
    // Each modifier changes only the settings its name gives and runs after the base config is
    // set.
    const auto thermalOff = [](Config& c) { c.thermalRules = false; };
    const auto lidRuleOff = [](Config& c) { c.lowPowerOnLidClose = false; };
    const auto noEndFloor = [](Config& c) { c.endFloor = 0; };
    const auto noFloors = [](Config& c) {
        c.endFloor = 0;
        c.lowPowerFloor = 0;
    };
    // At 9% on battery with critical heat, the floor end wins; charging at 9% with the same heat
    // ends for heat instead. percent(10) is not below the end floor 10 but is below 40, so it
    // switches on. A floor of 0 turns its rule off, so percent(0) with both floors at 0 gives
    // nothing. Unreadable ends only at two misses on battery with a non-zero end floor. A closed
    // lid with the mode already ours asks for nothing.
    const std::vector<Row> rows{
        // A percentage.
        {"empty battery ends before critical heat",
         percent(9),
         false,
         ThermalState::critical,
         true,
         false,
         {kEndFloor}},
        {"end floor is strict",
         percent(10),
         false,
         ThermalState::nominal,
         false,
         false,
         {kOnBattery}},
        {"charging never ends for the battery",
         percent(9),
         true,
         ThermalState::critical,
         false,
         false,
         {kEndHot}},
        {"critical heat ignored with thermal rules off",
         percent(50),
         false,
         ThermalState::critical,
         false,
         false,
         {},
         thermalOff},
        {"serious heat before a low battery",
         percent(35),
         false,
         ThermalState::serious,
         false,
         false,
         {kOnThermal}},
        {"serious heat ignored with thermal rules off",
         percent(50),
         false,
         ThermalState::serious,
         false,
         true,
         {kOff},
         thermalOff},
        {"below the low power floor on battery",
         percent(35),
         false,
         ThermalState::fair,
         true,
         false,
         {kOnBattery}},
        {"a cause while ours switches nothing",
         percent(35),
         false,
         ThermalState::nominal,
         false,
         true,
         {}},
        {"low charging battery with the lid closed",
         percent(9),
         true,
         ThermalState::nominal,
         true,
         false,
         {kOnLid}},
        {"lid closed with the lid rule off",
         percent(50),
         false,
         ThermalState::nominal,
         true,
         true,
         {kOff},
         lidRuleOff},
        {"no cause and ours", percent(40), false, ThermalState::nominal, false, true, {kOff}},
        {"no cause and not ours", percent(40), false, ThermalState::nominal, false, false, {}},
        {"end floor 0 never ends",
         percent(0),
         false,
         ThermalState::nominal,
         false,
         false,
         {kOnBattery},
         noEndFloor},
        {"both floors 0", percent(0), false, ThermalState::nominal, false, false, {}, noFloors},
        // Unreadable or no battery.
        {"critical heat before a dead battery reading",
         misses(2),
         false,
         ThermalState::critical,
         false,
         false,
         {kEndHot}},
        {"two misses on battery end",
         misses(2),
         false,
         ThermalState::serious,
         true,
         false,
         {kEndUnreadable}},
        {"one miss does not end", misses(1), false, ThermalState::nominal, false, false, {}},
        {"two misses with end floor 0",
         misses(2),
         false,
         ThermalState::nominal,
         false,
         true,
         {kOff},
         noEndFloor},
        {"two misses while charging", misses(2), true, ThermalState::nominal, false, false, {}},
        {"unreadable with serious heat",
         misses(1),
         false,
         ThermalState::serious,
         true,
         false,
         {kOnThermal}},
        {"unreadable is never the battery cause",
         misses(1),
         false,
         ThermalState::nominal,
         true,
         false,
         {kOnLid}},
        {"no battery with the lid closed",
         BatteryStatus::None{},
         false,
         ThermalState::nominal,
         true,
         true,
         {}},
        {"no battery never ends",
         BatteryStatus::None{},
         false,
         ThermalState::nominal,
         false,
         true,
         {kOff}},
        {"no battery and critical heat",
         BatteryStatus::None{},
         true,
         ThermalState::critical,
         false,
         false,
         {kEndHot}},
    };
    // Each row starts from a freshly set base, so one row's settings cannot leak into the next.
    for (const Row& row : rows) {
        Config config;
        config.lowPowerFloor = 40;
        config.endFloor = 10;
        config.thermalRules = true;
        config.lowPowerOnLidClose = true;
        if (row.settings) {
            row.settings(config);
        }
        // On failure the row's name is printed, and PrintTo above makes the actions readable.
        EXPECT_EQ(FloorRules::actions(row.battery, row.charging, row.thermal, row.lidClosed, config,
                                      row.ours),
                  row.expected)
            << row.what;
    }
}

TEST(FloorRulesTest, TheCauseNowWeighsHeatThenBatteryThenLid) {
    Config config;
    config.lowPowerFloor = 40;
    config.thermalRules = true;
    config.lowPowerOnLidClose = true;
    // Serious heat outranks both the 35% battery and the closed lid.
    EXPECT_EQ(FloorRules::causeNow(percent(35), false, ThermalState::serious, true, config),
              Cause::thermal);
    EXPECT_EQ(FloorRules::causeNow(percent(35), false, ThermalState::fair, true, config),
              Cause::battery);
    // Charging removes the battery cause, which leaves the lid.
    EXPECT_EQ(FloorRules::causeNow(percent(35), true, ThermalState::nominal, true, config),
              Cause::lid);
    // Two misses and nothing else give no cause, although actions() ends the session for the same
    // reading on battery.
    EXPECT_EQ(FloorRules::causeNow(misses(2), false, ThermalState::nominal, false, config),
              std::nullopt);
    // With the thermal rules off, serious heat is no cause at all.
    config.thermalRules = false;
    EXPECT_EQ(FloorRules::causeNow(percent(50), false, ThermalState::serious, false, config),
              std::nullopt);
}

} // namespace
} // namespace wyndlark
