#pragma once

#include "platform/ProcessThermalState.h"

#include <QString>
#include <QStringList>
#include <expected>

namespace wyndlark::platform {

// The simulated machine's battery and thermal state as a person changes them: each call is one
// write of the state, so the application sees exactly one change.
class SimulatedPower {
public:
    SimulatedPower() = delete;

    // An internal battery at `percent` of its capacity, on the charger or on battery.
    [[nodiscard]] static std::expected<void, QString> setBattery(const QString& root, int percent,
                                                                 bool charging);
    // An internal battery whose charge cannot be read.
    [[nodiscard]] static std::expected<void, QString> setUnreadable(const QString& root,
                                                                    bool charging);
    // A machine without a battery.
    [[nodiscard]] static std::expected<void, QString> setNoBattery(const QString& root);
    [[nodiscard]] static std::expected<void, QString> setThermal(const QString& root,
                                                                 ThermalState state);

    // "battery 35%, on battery", "battery unreadable, charging", "battery none", and
    // "thermal nominal", for `wyndlark-sim show`. Fails when the state cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
