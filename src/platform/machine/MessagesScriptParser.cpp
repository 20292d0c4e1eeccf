/*
 * Checks a script against one fixed template, after decoding it as strict UTF-8, and takes out its
 * two string literals. A Reader only moves forward, matching exact template text with take and
 * reading literals with literal. Each step that fails gives a SyntaxError at the reader's offset,
 * built by expected(), and parse stops at the first one. Text after "end tell" is an error too.
 */
#include "platform/machine/MessagesScriptParser.h"

#include <QStringDecoder>
#include <optional>

namespace wyndlark::platform {

namespace {

// A cursor over the decoded script. take moves only when the whole text matches, so after a failed
// match the offset stays where the mismatch began.
class Reader {
public:
    explicit Reader(QString script)
        : m_script(std::move(script)) {}

    [[nodiscard]] qsizetype offset() const { return m_at; }
    [[nodiscard]] bool atEnd() const { return m_at == m_script.size(); }

    // Consumes `expected` exactly.
    [[nodiscard]] bool take(QStringView expected) {
        if (QStringView(m_script).mid(m_at).startsWith(expected)) {
            m_at += expected.size();
            return true;
        }
        return false;
    }

    // A string literal; absent (with the offset at the fault) when it is not one.
    [[nodiscard]] std::optional<QString> literal() {
        if (!take(u"\"")) {
            return std::nullopt;
        }
        QString value;
        while (m_at < m_script.size()) {
            const QChar c = m_script.at(m_at);
            if (c == u'"') {
                ++m_at;
                return value;
            }
            // Raw line breaks end the literal with an error; they must be written as \n or \r.
            if (c == u'\n' || c == u'\r') {
                return std::nullopt;
            }
            if (c == u'\\') {
                // A backslash at the very end has no escape character to read.
                if (m_at + 1 >= m_script.size()) {
                    return std::nullopt;
                }
                switch (m_script.at(m_at + 1).unicode()) {
                case u'\\':
                    value += u'\\';
                    break;
                case u'"':
                    value += u'"';
                    break;
                case u'n':
                    value += u'\n';
                    break;
                case u'r':
                    value += u'\r';
                    break;
                case u't':
                    value += u'\t';
                    break;
                default:
                    return std::nullopt;
                }
                // Skips the backslash and its letter together, so "a\"b" gives a"b.
                m_at += 2;
                continue;
            }
            value += c;
            ++m_at;
        }
        // The script ended before the closing quote.
        return std::nullopt;
    }

private:
    QString m_script;
    qsizetype m_at = 0;
};

// Builds the message from what was expected and whether the reader stopped at the end or on some
// other text.
MessagesScriptParser::SyntaxError expected(const Reader& reader, const QString& what) {
    return {reader.offset(), QStringLiteral("Expected %1 but found %2.")
                                 .arg(what, reader.atEnd() ? QStringLiteral("end of script")
                                                           : QStringLiteral("unknown token"))};
}

} // namespace

std::expected<MessagesScriptParser::Send, MessagesScriptParser::SyntaxError>
MessagesScriptParser::parse(const QByteArray& script) {
    // A stateless decoder is used, so hasError covers the whole input. The error is reported at
    // offset 0 because the decoder gives no position.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(script);
    if (decode.hasError()) {
        return std::unexpected(SyntaxError{0, QStringLiteral("The script is not valid UTF-8.")});
    }
    Reader reader(text);
    const auto statement = [&](QStringView words) -> std::optional<SyntaxError> {
        if (!reader.take(words)) {
            // Only the first line of the expected text goes into the message, for example "tell
            // application \"Messages\"".
            const QString first = words.toString().trimmed().section(u'\n', 0, 0);
            return expected(reader, QStringLiteral("\"%1\"").arg(first));
        }
        return std::nullopt;
    };
    const auto literal = [&](std::optional<QString>& into) -> std::optional<SyntaxError> {
        into = reader.literal();
        if (!into) {
            return expected(reader, QStringLiteral("a string literal"));
        }
        return std::nullopt;
    };

    std::optional<QString> participant;
    std::optional<QString> message;
    // The template's whitespace is exact: four-space indents and bare \n line ends, so a \r\n
    // script or one with tabs fails here.
    if (auto error = statement(u"tell application \"Messages\"\n"
                               u"    set targetService to 1st account whose service type = "
                               u"iMessage\n"
                               u"    set targetBuddy to participant ")) {
        return std::unexpected(*error);
    }
    if (auto error = literal(participant)) {
        return std::unexpected(*error);
    }
    if (auto error = statement(u" of targetService\n    send ")) {
        return std::unexpected(*error);
    }
    if (auto error = literal(message)) {
        return std::unexpected(*error);
    }
    if (auto error = statement(u" to targetBuddy\nend tell")) {
        return std::unexpected(*error);
    }
    // Even a single trailing line break after "end tell" is rejected.
    if (!reader.atEnd()) {
        return std::unexpected(expected(reader, QStringLiteral("end of script")));
    }
    return Send{*participant, *message};
}

} // namespace wyndlark::platform
