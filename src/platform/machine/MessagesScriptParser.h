#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

namespace wyndlark::platform {

// The osascript stand-in's reader of the one script the program sends to Messages. It is a strict
// parser, never an interpreter: the script must be exactly the program's five-line template, and
// the only values it takes from it are the two string literals (ASCII double quotes, the escapes
// \\ \" \n \r \t and nothing else). Anything else is a syntax error, so no text inside a message
// can ever become a statement.
class MessagesScriptParser {
public:
    struct Send {
        QString participant;
        QString text;
        friend bool operator==(const Send&, const Send&) = default;
    };
    struct SyntaxError {
        // Offset in characters where reading stopped.
        qsizetype offset = 0;
        QString message;
        friend bool operator==(const SyntaxError&, const SyntaxError&) = default;
    };

    [[nodiscard]] static std::expected<Send, SyntaxError> parse(const QByteArray& script);
};

} // namespace wyndlark::platform
