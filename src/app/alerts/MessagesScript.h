#pragma once

#include <QString>
#include <optional>

namespace wyndlark {

// The AppleScript that sends one message through Messages, and the rule for the handles it sends
// to.
class MessagesScript {
public:
    MessagesScript() = delete;

    // The five-line script that sends `text` to `handle` (a handle already normalized). Both go in
    // as string literals: backslashes doubled first, double quotes and line feeds escaped, carriage
    // returns removed, so no text can end a literal or start a statement.
    [[nodiscard]] static QString source(const QString& text, const QString& handle);

    // The cleaned handle, or absent when the text is neither an e-mail address nor a phone number:
    // trimmed; 1 to 254 characters; an address is kept as typed; a number loses its spaces, full
    // stops, hyphens and parentheses and must then be an optional "+" and 7 to 15 digits.
    [[nodiscard]] static std::optional<QString> normalizedHandle(const QString& text);
};

} // namespace wyndlark
