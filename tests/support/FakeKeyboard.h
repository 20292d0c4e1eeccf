/*
 * Stands in for the keyboard backlight in tests: a test scripts the level and failures, then
 * checks `levelsSet` for every value it was asked to set.
 */
#pragma once

#include "app/devices/KeyboardBacklighting.h"

#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

// A keyboard backlight that records what it was asked and answers as scripted. `during` runs
// inside every call, before it answers.
class FakeKeyboard final : public KeyboardBacklighting {
public:
    // An empty level makes a read succeed with no level; a successful set replaces it with the
    // value given.
    std::optional<float> level = 0.5f;
    bool suppressedOrDimmed = false;
    std::optional<QString> refusalText;
    std::optional<DisplayPowerError> readFailure;
    std::optional<DisplayPowerError> setFailure;
    std::function<void()> during;

    std::vector<float> levelsSet;

    std::expected<std::optional<float>, DisplayPowerError> readBrightness() override {
        act();
        if (readFailure) {
            return std::unexpected(*readFailure);
        }
        return level;
    }
    std::expected<void, DisplayPowerError> setBrightness(float value) override {
        act();
        // Recorded before the failure check, so refused values appear too.
        levelsSet.push_back(value);
        if (setFailure) {
            return std::unexpected(*setFailure);
        }
        level = value;
        return {};
    }
    bool isSuppressedOrDimmed() override {
        act();
        return suppressedOrDimmed;
    }
    // Unlike the other calls, this one does not run `during`.
    std::optional<QString> refusal() override { return refusalText; }

private:
    void act() {
        if (during) {
            during();
        }
    }
};

} // namespace wyndlark::testkit
