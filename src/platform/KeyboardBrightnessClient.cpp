/*
 * Answers each client call by reading the keyboard state again through KeyboardState, so a query
 * always sees the latest stored document and nothing is kept between calls. Per-keyboard queries
 * go through keyboardWith(), and an unknown id or unreadable state gives false or 0.
 * setBrightness() is the one writer, and it edits the state inside KeyboardState::update.
 */
#include "platform/KeyboardBrightnessClient.h"

#include "platform/KeyboardState.h"

#include <QJsonArray>
#include <algorithm>
#include <optional>

namespace wyndlark::platform {

namespace {

// The keyboard `id` in the current state; null when there is none or the state cannot be read.
std::optional<KeyboardRecord> keyboardWith(std::uint64_t id) {
    auto state = KeyboardState::read();
    const KeyboardRecord* record = state ? state->keyboard(id) : nullptr;
    // The record is copied out because the state it points into is destroyed when this function
    // returns.
    return record ? std::optional<KeyboardRecord>(*record) : std::nullopt;
}

} // namespace

bool KeyboardBrightnessClient::respondsToSelector(const QString& selector) const {
    const auto state = KeyboardState::read();
    // A selector counts only when the stored encodings list it; having a method in this class does
    // not make it count.
    return state && state->methodEncodings.contains(selector);
}

QJsonValue KeyboardBrightnessClient::copyKeyboardBacklightIDs() const {
    const auto state = KeyboardState::read();
    if (!state) {
        return QJsonValue(QJsonValue::Null);
    }
    QJsonArray ids;
    for (const auto& keyboard : state->keyboards) {
        ids.append(static_cast<qint64>(keyboard.id));
    }
    return ids;
}

bool KeyboardBrightnessClient::isKeyboardBuiltIn(std::uint64_t keyboard) const {
    const auto record = keyboardWith(keyboard);
    return record && record->builtIn;
}

float KeyboardBrightnessClient::brightnessForKeyboard(std::uint64_t keyboard) const {
    const auto record = keyboardWith(keyboard);
    // An unknown keyboard also reads as 0, the same as a keyboard stored at level 0.
    return record ? record->level : 0.0f;
}

bool KeyboardBrightnessClient::setBrightness(float level, std::uint64_t keyboard) {
    bool taken = false;
    // An empty root selects the default platform root.
    const auto stored = KeyboardState::update({}, [&](KeyboardState& state) {
        KeyboardRecord* record = state.keyboard(keyboard);
        // A missing keyboard, or one that refuses levels, leaves the state unedited, but update
        // still writes the document back.
        if (!record || record->refusesSet) {
            return;
        }
        // Example: 1.4 is stored as 1.0, and -0.2 as 0.0.
        record->level = std::clamp(level, 0.0f, 1.0f);
        taken = true;
    });
    // True only when the store succeeded and a keyboard took the level.
    return stored && taken;
}

bool KeyboardBrightnessClient::isBacklightSuppressedOnKeyboard(std::uint64_t keyboard) const {
    const auto record = keyboardWith(keyboard);
    return record && record->suppressed;
}

bool KeyboardBrightnessClient::isBacklightDimmedOnKeyboard(std::uint64_t keyboard) const {
    const auto record = keyboardWith(keyboard);
    return record && record->dimmed;
}

} // namespace wyndlark::platform
