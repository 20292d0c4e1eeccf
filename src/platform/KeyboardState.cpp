/*
 * Converts KeyboardState to and from its JSON document in the keyboard folder of SimState, and
 * supplies the default state of a machine that never stored one. read() and update() both treat a
 * missing document as fresh(). update() runs the caller's edit between the read and the write that
 * SimState performs. fromJson() fills in a default for each missing field, so a partial document
 * still loads.
 */
#include "platform/KeyboardState.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

#include <QJsonArray>
#include <algorithm>

namespace wyndlark::platform {

namespace {

// An empty root resolves to platform::root().
SimState keyboardState(const QString& root) {
    return SimState(QString::fromLatin1(KeyboardState::kConcern),
                    root.isEmpty() ? platform::root() : root);
}

} // namespace

// The map is built once, on the first call, and the returned reference stays valid for the rest of
// the program.
const std::map<QString, QString>& KeyboardState::measuredEncodings() {
    // As the object runtime reports them, frame offsets included.
    static const std::map<QString, QString> encodings = {
        {QStringLiteral("copyKeyboardBacklightIDs"), QStringLiteral("@16@0:8")},
        {QStringLiteral("isKeyboardBuiltIn:"), QStringLiteral("B24@0:8Q16")},
        {QStringLiteral("brightnessForKeyboard:"), QStringLiteral("f24@0:8Q16")},
        {QStringLiteral("setBrightness:forKeyboard:"), QStringLiteral("B28@0:8f16Q20")},
        {QStringLiteral("isBacklightSuppressedOnKeyboard:"), QStringLiteral("B24@0:8Q16")},
        {QStringLiteral("isBacklightDimmedOnKeyboard:"), QStringLiteral("B24@0:8Q16")},
    };
    return encodings;
}

// A fresh state has one keyboard, id 1, with the KeyboardRecord defaults (built in, level 0.5,
// nothing suppressed, dimmed or refused), plus every measured encoding.
KeyboardState KeyboardState::fresh() {
    KeyboardState state;
    state.keyboards.push_back(KeyboardRecord{});
    state.keyboards.front().id = 1;
    state.methodEncodings = measuredEncodings();
    return state;
}

KeyboardState KeyboardState::fromJson(const QJsonObject& document) {
    KeyboardState state;
    // A missing or non-array "keyboards" gives no keyboards at all, not the fresh keyboard with id
    // 1.
    for (const QJsonValue entry : document.value(QStringLiteral("keyboards")).toArray()) {
        const QJsonObject object = entry.toObject();
        KeyboardRecord keyboard;
        // A missing id reads as 0.
        keyboard.id = static_cast<std::uint64_t>(object.value(QStringLiteral("id")).toInteger());
        keyboard.builtIn = object.value(QStringLiteral("builtIn")).toBool(true);
        // A missing level reads as 0.0, not the struct's default of 0.5, while builtIn just above
        // defaults to true.
        keyboard.level = static_cast<float>(object.value(QStringLiteral("level")).toDouble());
        keyboard.suppressed = object.value(QStringLiteral("suppressed")).toBool();
        keyboard.dimmed = object.value(QStringLiteral("dimmed")).toBool();
        keyboard.refusesSet = object.value(QStringLiteral("refusesSet")).toBool();
        state.keyboards.push_back(keyboard);
    }
    // Encodings come only from the document: a document without "methodEncodings" gives a class
    // that answers no selector, unlike fresh().
    const QJsonObject encodings = document.value(QStringLiteral("methodEncodings")).toObject();
    for (auto it = encodings.begin(); it != encodings.end(); ++it) {
        // A non-string value becomes an empty encoding, but its selector still counts as present.
        state.methodEncodings[it.key()] = it.value().toString();
    }
    state.nsObjectSubclass = document.value(QStringLiteral("nsObjectSubclass")).toBool(true);
    return state;
}

QJsonObject KeyboardState::toJson() const {
    QJsonArray list;
    for (const auto& keyboard : keyboards) {
        list.append(QJsonObject{{QStringLiteral("id"), static_cast<qint64>(keyboard.id)},
                                {QStringLiteral("builtIn"), keyboard.builtIn},
                                {QStringLiteral("level"), static_cast<double>(keyboard.level)},
                                {QStringLiteral("suppressed"), keyboard.suppressed},
                                {QStringLiteral("dimmed"), keyboard.dimmed},
                                {QStringLiteral("refusesSet"), keyboard.refusesSet}});
    }
    QJsonObject encodings;
    for (const auto& [selector, encoding] : methodEncodings) {
        encodings.insert(selector, encoding);
    }
    return {{QStringLiteral("keyboards"), list},
            {QStringLiteral("methodEncodings"), encodings},
            {QStringLiteral("nsObjectSubclass"), nsObjectSubclass}};
}

std::expected<KeyboardState, QString> KeyboardState::read(const QString& root) {
    const auto document = keyboardState(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    // The outer expected carries a read error; an empty inner optional means no document, which
    // yields fresh() without storing it.
    return *document ? fromJson(**document) : fresh();
}

std::expected<void, QString>
KeyboardState::update(const QString& root, const std::function<void(KeyboardState&)>& change) {
    return keyboardState(root).update(QString::fromLatin1(kDocument), [&](QJsonObject& document) {
        // An empty object is treated as no document, so the first update stores the fresh state
        // with the change applied.
        KeyboardState state = document.isEmpty() ? fresh() : fromJson(document);
        change(state);
        document = state.toJson();
        // The callback returns true on every path, including when change made no edit.
        return true;
    });
}

KeyboardRecord* KeyboardState::keyboard(std::uint64_t id) {
    const auto found = std::find_if(keyboards.begin(), keyboards.end(),
                                    [id](const KeyboardRecord& k) { return k.id == id; });
    // The pointer points into the keyboards vector: it is invalidated when the vector grows or the
    // state is destroyed. With duplicate ids, the first match wins.
    return found == keyboards.end() ? nullptr : &*found;
}

} // namespace wyndlark::platform
