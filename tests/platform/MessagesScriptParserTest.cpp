/*
 * Tests that MessagesScriptParser accepts only one fixed script that sends a text to a
 * participant, and that it unescapes the quoted literals in it. The script helper builds that
 * template from a participant literal, a text literal and the closing tail. Each hostile case
 * changes only the piece it passes, so any refusal comes from that piece.
 */
#include "platform/machine/MessagesScriptParser.h"

#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

QByteArray script(const QByteArray& participant, const QByteArray& text,
                  const QByteArray& tail = "end tell") {
    return "tell application \"Messages\"\n"
           "    set targetService to 1st account whose service type = iMessage\n"
           "    set targetBuddy to participant " +
           participant + " of targetService\n    send " + text + " to targetBuddy\n" + tail;
}

TEST(MessagesScriptParserTest, ReadsTheTemplateAndItsEscapes) {
    // The text literal carries backslash, quote, n, r and t escapes plus raw multi-byte UTF-8. The
    // escapes must be unescaped and the multi-byte characters kept as they are.
    const auto parsed = MessagesScriptParser::parse(
        script("\"+15550123\"", "\"a\\\\b\\\"c\\nd\\re\\tf \xe2\x80\xa8 \xf0\x9f\x94\x8b\""));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message.toStdString();
    EXPECT_EQ(parsed->participant, QStringLiteral("+15550123"));
    EXPECT_EQ(parsed->text, QStringLiteral("a\\b\"c\nd\re\tf \u2028 🔋"));
}

TEST(MessagesScriptParserTest, RefusesAnythingButTheTemplate) {
    // Cases: a command concatenated into the text, extra statements or a trailing newline after
    // end tell, an unknown escape, raw line breaks, unterminated or backslash-ended literals, text
    // not in plain double quotes, an unquoted or concatenated participant, invalid UTF-8, a bare
    // command and empty input.
    const QByteArray hostile[] = {
        script("\"h\"", "\"\" & (do shell script \"id\") & \"\""),
        script("\"h\"", "\"x\"", "end tell\ndo shell script \"id\""),
        script("\"h\"", "\"x\"", "end tell\n"),
        script("\"h\"", "\"unknown \\x escape\""),
        script("\"h\"", "\"raw\nline feed\""),
        script("\"h\"", "\"raw\rreturn\""),
        script("\"h\"", "\"unterminated"),
        script("\"h\"", "\"ends in a backslash\\"),
        script("\"h\"", "'single'"),
        script("\"h\"", "\xe2\x80\x9csmart\xe2\x80\x9d"),
        script("h", "\"x\""),
        script("\"h\" & \"i\"", "\"x\""),
        script("\"h\"", "\"bad utf-8 \xff\""),
        "do shell script \"id\"",
        "",
    };
    for (const QByteArray& text : hostile) {
        EXPECT_FALSE(MessagesScriptParser::parse(text).has_value()) << text.toStdString();
    }
}

} // namespace
} // namespace wyndlark::platform
