#include "platform/KeyboardBrightnessClient.h"

#include "platform/KeyboardState.h"

#include <QJsonArray>
#include <algorithm>

namespace wyndlark::platform {

bool KeyboardBrightnessClient::respondsToSelector(const QString& selector) const {
    return KeyboardState::read().methodEncodings.contains(selector);
}

QJsonValue KeyboardBrightnessClient::copyKeyboardBacklightIDs() const {
    QJsonArray ids;
    for (const auto& keyboard : KeyboardState::read().keyboards) {
        ids.append(static_cast<qint64>(keyboard.id));
    }
    return ids;
}

bool KeyboardBrightnessClient::isKeyboardBuiltIn(std::uint64_t keyboard) const {
    KeyboardState state = KeyboardState::read();
    const KeyboardRecord* record = state.keyboard(keyboard);
    return record && record->builtIn;
}

float KeyboardBrightnessClient::brightnessForKeyboard(std::uint64_t keyboard) const {
    KeyboardState state = KeyboardState::read();
    const KeyboardRecord* record = state.keyboard(keyboard);
    return record ? record->level : 0.0f;
}

bool KeyboardBrightnessClient::setBrightness(float level, std::uint64_t keyboard) {
    bool taken = false;
    const bool stored = KeyboardState::update({}, [&](KeyboardState& state) {
        KeyboardRecord* record = state.keyboard(keyboard);
        if (!record || record->refusesSet) {
            return;
        }
        record->level = std::clamp(level, 0.0f, 1.0f);
        taken = true;
    });
    return stored && taken;
}

bool KeyboardBrightnessClient::isBacklightSuppressedOnKeyboard(std::uint64_t keyboard) const {
    KeyboardState state = KeyboardState::read();
    const KeyboardRecord* record = state.keyboard(keyboard);
    return record && record->suppressed;
}

bool KeyboardBrightnessClient::isBacklightDimmedOnKeyboard(std::uint64_t keyboard) const {
    KeyboardState state = KeyboardState::read();
    const KeyboardRecord* record = state.keyboard(keyboard);
    return record && record->dimmed;
}

} // namespace wyndlark::platform
