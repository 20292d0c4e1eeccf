#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace wyndlark {

// An instance of the private keyboard client class, addressed by the selectors it was measured
// with; keyboard ids are unsigned 64-bit numbers. Send a selector only after the class was checked
// to have it (an optional one only when `respondsToSelector` says so).
class KeyboardBrightnessClientBridge {
public:
    virtual ~KeyboardBrightnessClientBridge() = default;

    [[nodiscard]] virtual bool respondsToSelector(const QString& selector) = 0;
    // "copyKeyboardBacklightIDs": absent when the answer is nothing or not an array of numbers.
    [[nodiscard]] virtual std::optional<std::vector<std::uint64_t>> copyKeyboardBacklightIDs() = 0;
    [[nodiscard]] virtual bool isKeyboardBuiltIn(std::uint64_t keyboard) = 0;
    [[nodiscard]] virtual float brightnessForKeyboard(std::uint64_t keyboard) = 0;
    // "setBrightness:forKeyboard:": true when the keyboard took the level.
    [[nodiscard]] virtual bool setBrightness(float level, std::uint64_t keyboard) = 0;
    [[nodiscard]] virtual bool isBacklightSuppressedOnKeyboard(std::uint64_t keyboard) = 0;
    [[nodiscard]] virtual bool isBacklightDimmedOnKeyboard(std::uint64_t keyboard) = 0;
};

} // namespace wyndlark
