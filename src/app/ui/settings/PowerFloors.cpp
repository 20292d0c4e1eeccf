#include "app/ui/settings/PowerFloors.h"

#include <algorithm>

namespace wyndlark::ui {

void PowerFloors::setLowPowerFloor(Config& config, qint64 value) {
    config.lowPowerFloor = std::clamp<qint64>(value, 0, kLowPowerMax);
    const qint64 end = config.endFloor;
    if (end >= 1 && end >= config.lowPowerFloor) {
        // The end floor keeps one step below; with no room for that it goes off.
        config.endFloor = value < 6 ? 0 : config.lowPowerFloor - kStep;
    }
}

void PowerFloors::setEndFloor(Config& config, qint64 value) {
    config.endFloor = std::clamp<qint64>(value, 0, kEndMax);
    if (value >= 1 && config.endFloor >= config.lowPowerFloor) {
        config.lowPowerFloor = config.endFloor + kStep;
    }
}

qint64 PowerFloors::idleMinutesShown(const Config& config) {
    return std::clamp<qint64>(config.agentIdleMinutes, kIdleMin, kIdleMax);
}

} // namespace wyndlark::ui
