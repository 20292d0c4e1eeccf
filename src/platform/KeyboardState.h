#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <vector>

namespace wyndlark::platform {

struct KeyboardRecord {
    std::uint64_t id = 0;
    bool builtIn = true;
    float level = 0.5f;
    bool suppressed = false; // the system turned the backlight off by itself
    bool dimmed = false;     // the system dimmed it by itself
    bool refusesSet = false; // a level set for it is refused

    bool operator==(const KeyboardRecord&) const = default;
};

// The simulated machine's keyboard backlights and the private client class that reaches them,
// kept in <root>/sim/keyboard/keyboard.json: the keyboards, the raw type encoding of each
// instance method the class has (a selector without an entry is a method it lacks), and whether
// the class descends from the root object class. A machine that never wrote it has one built-in
// keyboard, id 1, at level 0.5, and a class with the encodings measured on macOS 26.
struct KeyboardState {
    static constexpr const char* kConcern = "keyboard";
    static constexpr const char* kDocument = "keyboard.json";

    std::vector<KeyboardRecord> keyboards;
    std::map<QString, QString> methodEncodings;
    bool nsObjectSubclass = true;

    [[nodiscard]] static const std::map<QString, QString>& measuredEncodings();
    [[nodiscard]] static KeyboardState fresh();
    [[nodiscard]] static KeyboardState fromJson(const QJsonObject& document);
    [[nodiscard]] QJsonObject toJson() const;
    // `root` is the platform root (platform::root() by default). The fresh state when none is
    // stored; fails with a text for people when the stored one cannot be read.
    [[nodiscard]] static std::expected<KeyboardState, QString> read(const QString& root = {});
    // Reads, edits and writes the state under its lock; fails with a text for people when it
    // could not be read or stored.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(KeyboardState&)>& change);

    [[nodiscard]] KeyboardRecord* keyboard(std::uint64_t id);
};

} // namespace wyndlark::platform
