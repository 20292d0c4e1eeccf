#pragma once

#include <QJsonValue>
#include <QString>
#include <cstdint>

namespace wyndlark::platform {

// An instance of the private keyboard client class, on the simulated keyboards: one method per
// selector the application sends. Sending a selector the class lacks would end the process on the
// real system; here it answers as if nothing were there. While the keyboards' state cannot be
// read it answers as a client that finds no keyboard: no ids (null), no selector, nothing taken.
// Any thread.
class KeyboardBrightnessClient {
public:
    [[nodiscard]] bool respondsToSelector(const QString& selector) const;

    // "copyKeyboardBacklightIDs": an array of numbers.
    [[nodiscard]] QJsonValue copyKeyboardBacklightIDs() const;
    [[nodiscard]] bool isKeyboardBuiltIn(std::uint64_t keyboard) const;
    [[nodiscard]] float brightnessForKeyboard(std::uint64_t keyboard) const;
    // "setBrightness:forKeyboard:": true when the level was taken.
    [[nodiscard]] bool setBrightness(float level, std::uint64_t keyboard);
    [[nodiscard]] bool isBacklightSuppressedOnKeyboard(std::uint64_t keyboard) const;
    [[nodiscard]] bool isBacklightDimmedOnKeyboard(std::uint64_t keyboard) const;
};

} // namespace wyndlark::platform
