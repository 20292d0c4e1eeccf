#pragma once

#include "app/devices/DisplayDimming.h"

#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// A built-in display that records what it was asked and answers as scripted. `during` runs inside
// every call, before it answers, so a test can act at that moment.
class FakeDisplay final : public DisplayDimming {
public:
    float level = 0.5f;
    bool asleep = false;
    std::optional<QString> refusalText;
    std::optional<DisplayPowerError> readFailure;
    std::optional<DisplayPowerError> setFailure;
    std::function<void()> during;

    std::vector<float> levelsSet;
    int reads = 0;
    int sleepRequests = 0;
    int wakes = 0;

    std::expected<float, DisplayPowerError> readBrightness() override {
        act();
        ++reads;
        if (readFailure) {
            return std::unexpected(*readFailure);
        }
        return level;
    }
    std::expected<void, DisplayPowerError> setBrightness(float value) override {
        act();
        levelsSet.push_back(value);
        if (setFailure) {
            return std::unexpected(*setFailure);
        }
        level = value;
        return {};
    }
    std::expected<void, DisplayPowerError> requestSleep() override {
        act();
        ++sleepRequests;
        return {};
    }
    void wake() override {
        act();
        ++wakes;
    }
    bool isAsleep() override {
        act();
        return asleep;
    }
    std::optional<QString> refusal() override { return refusalText; }

private:
    void act() {
        if (during) {
            during();
        }
    }
};

} // namespace wyndlark::testkit
