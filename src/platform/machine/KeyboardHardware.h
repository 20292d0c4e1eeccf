#pragma once

#include "platform/KeyboardState.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The simulated machine's keyboard backlights and their private client class, as a person or a
// test changes them.
class KeyboardHardware {
public:
    KeyboardHardware() = delete;

    // The level of every built-in keyboard; a machine without one gets a built-in keyboard back.
    [[nodiscard]] static std::expected<void, QString> setLevel(const QString& root, float level);
    [[nodiscard]] static std::expected<void, QString> setSuppressed(const QString& root, bool on);
    [[nodiscard]] static std::expected<void, QString> setDimmed(const QString& root, bool on);
    // The raw type encoding of a method of the client class, or none: the class lacks it.
    [[nodiscard]] static std::expected<void, QString>
    setEncoding(const QString& root, const QString& selector,
                const std::optional<QString>& encoding);
    // Removes every keyboard: a Mac without a keyboard backlight.
    [[nodiscard]] static std::expected<void, QString> remove(const QString& root);
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<void(KeyboardState&)>& change);

    // One "keyboard <id> ..." line per keyboard, then one line per changed method encoding. Fails
    // when the state cannot be read.
    [[nodiscard]] static std::expected<QStringList, QString> describe(const QString& root);
};

} // namespace wyndlark::platform
