#pragma once

#include "app/state/Config.h"

namespace wyndlark::ui {

// The battery floors and the idle time as the settings' steppers edit them. The end floor stays
// below the Low Power Mode floor whenever it is on (above 0): moving one onto the other moves the
// other along, both in one change. Pure.
class PowerFloors {
public:
    PowerFloors() = delete;

    static constexpr int kStep = 5;
    static constexpr int kLowPowerMax = 100;
    static constexpr int kEndMax = 95;
    static constexpr int kIdleMin = 5;
    static constexpr int kIdleMax = 120;

    // Sets the Low Power Mode floor to `value` (clamped to 0...100).
    static void setLowPowerFloor(Config& config, qint64 value);
    // Sets the end floor to `value` (clamped to 0...95).
    static void setEndFloor(Config& config, qint64 value);
    // The idle time shown: the stored one clamped to 5...120, as the idle watcher reads it.
    [[nodiscard]] static qint64 idleMinutesShown(const Config& config);
};

} // namespace wyndlark::ui
