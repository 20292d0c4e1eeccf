/*
 * Edits and reports the simulated keyboard backlights stored under a machine root. Every setter
 * hands a lambda to update(), which passes it to KeyboardState::update to change the stored
 * KeyboardState. describe() only reads, through KeyboardState::read, and renders the state as text
 * lines. The setters share no state beyond what KeyboardState keeps on disk, so they can be called
 * in any order.
 */
#include "platform/machine/KeyboardHardware.h"

#include <algorithm>

namespace wyndlark::platform {

std::expected<void, QString>
KeyboardHardware::update(const QString& root, const std::function<void(KeyboardState&)>& change) {
    return KeyboardState::update(root, change);
}

std::expected<void, QString> KeyboardHardware::setLevel(const QString& root, float level) {
    // When no record is built in, a record is appended first, with an id one past the largest id
    // present. For example, ids 1 and 4 give a new id of 5, and an empty list gives 1.
    return update(root, [level](KeyboardState& state) {
        if (std::none_of(state.keyboards.begin(), state.keyboards.end(),
                         [](const KeyboardRecord& k) { return k.builtIn; })) {
            KeyboardRecord keyboard;
            keyboard.id = 1;
            for (const auto& other : state.keyboards) {
                keyboard.id = std::max(keyboard.id, other.id + 1);
            }
            state.keyboards.push_back(keyboard);
        }
        for (auto& keyboard : state.keyboards) {
            if (keyboard.builtIn) {
                // The level is clamped, so 1.5 is stored as 1.0 and -0.2 as 0.0. Records that are
                // not built in keep their level.
                keyboard.level = std::clamp(level, 0.0f, 1.0f);
            }
        }
    });
}

std::expected<void, QString> KeyboardHardware::setSuppressed(const QString& root, bool on) {
    return update(root, [on](KeyboardState& state) {
        // This applies to every record, built in or not, and likewise in setDimmed.
        for (auto& keyboard : state.keyboards) {
            keyboard.suppressed = on;
        }
    });
}

std::expected<void, QString> KeyboardHardware::setDimmed(const QString& root, bool on) {
    return update(root, [on](KeyboardState& state) {
        for (auto& keyboard : state.keyboards) {
            keyboard.dimmed = on;
        }
    });
}

std::expected<void, QString> KeyboardHardware::setEncoding(const QString& root,
                                                           const QString& selector,
                                                           const std::optional<QString>& encoding) {
    return update(root, [&](KeyboardState& state) {
        // A present encoding replaces any stored one for the selector. An absent one erases the
        // entry, which describe() then reports as a method the client lacks.
        if (encoding) {
            state.methodEncodings[selector] = *encoding;
        } else {
            state.methodEncodings.erase(selector);
        }
    });
}

std::expected<void, QString> KeyboardHardware::remove(const QString& root) {
    // All records go at once. A later setLevel appends a new record with id 1.
    return update(root, [](KeyboardState& state) { state.keyboards.clear(); });
}

std::expected<QStringList, QString> KeyboardHardware::describe(const QString& root) {
    const auto read = KeyboardState::read(root);
    if (!read) {
        return std::unexpected(read.error());
    }
    const KeyboardState& state = *read;
    QStringList lines;
    for (const auto& keyboard : state.keyboards) {
        // Each record gives a line such as "keyboard 2 built-in level 0.5 dimmed". The flags
        // follow in a fixed order: suppressed, dimmed, refuses-set.
        QString line = QStringLiteral("keyboard %1%2 level %3")
                           .arg(keyboard.id)
                           .arg(keyboard.builtIn ? QStringLiteral(" built-in") : QString())
                           .arg(static_cast<double>(keyboard.level));
        if (keyboard.suppressed) {
            line += QStringLiteral(" suppressed");
        }
        if (keyboard.dimmed) {
            line += QStringLiteral(" dimmed");
        }
        if (keyboard.refusesSet) {
            line += QStringLiteral(" refuses-set");
        }
        lines << line;
    }
    // A state with no records still yields one line, so the result is never empty.
    if (lines.isEmpty()) {
        lines << QStringLiteral("keyboards none");
    }
    // Each measured selector is checked against the stored encodings. A missing entry gives a
    // "lacks" line, and a different entry gives a line with the stored encoding. A matching entry
    // adds nothing, and stored selectors that are not measured are never reported.
    const auto& measured = KeyboardState::measuredEncodings();
    for (const auto& [selector, encoding] : measured) {
        const auto found = state.methodEncodings.find(selector);
        if (found == state.methodEncodings.end()) {
            lines << QStringLiteral("keyboard client lacks ") + selector;
        } else if (found->second != encoding) {
            lines << QStringLiteral("keyboard client ") + selector + QStringLiteral(" encoding ") +
                         found->second;
        }
    }
    return lines;
}

} // namespace wyndlark::platform
