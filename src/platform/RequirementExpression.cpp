/*
 * Compiles the text of a code requirement into a list of clauses and tests a CodeSignature against
 * them. tokenize splits the text into words, quoted strings, brackets and equals signs. Parser
 * hands those tokens out one at a time, and parse consumes them clause by clause, requiring "and"
 * between clauses. isSatisfiedBy then needs every clause to hold, each checked by holds against
 * the signature's identifier, its anchor or its certificate chain.
 */
#include "platform/RequirementExpression.h"

#include <QStringList>
#include <optional>

namespace wyndlark::platform {

namespace {

// text keeps the token's characters, and for a string its content without quotes or escapes, so
// error messages can quote it.
struct Token {
    enum class Kind { word, string, open, close, equals };
    Kind kind;
    QString text;
};

// Example: certificate leaf[subject.CN = "A B"] gives word certificate, word leaf, [, word
// subject.CN, =, string A B, then ]. A word stops at whitespace, a bracket, = or a quote; its
// first character is never one of those, so each word holds at least one character and the loop
// always advances.
std::expected<std::vector<Token>, QString> tokenize(const QString& text) {
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'[') {
            tokens.push_back({Token::Kind::open, QStringLiteral("[")});
            ++i;
        } else if (c == u']') {
            tokens.push_back({Token::Kind::close, QStringLiteral("]")});
            ++i;
        } else if (c == u'=') {
            tokens.push_back({Token::Kind::equals, QStringLiteral("=")});
            ++i;
        } else if (c == u'"') {
            QString value;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const QChar d = text.at(i++);
                // A backslash takes the next character literally, so a backslash before a quote
                // puts the quote into the value; a backslash as the last character is kept as it
                // is, and the string is then unterminated.
                if (d == u'\\' && i < text.size()) {
                    value += text.at(i++);
                } else if (d == u'"') {
                    closed = true;
                    break;
                } else {
                    value += d;
                }
            }
            if (!closed) {
                return std::unexpected(QStringLiteral("unterminated string"));
            }
            tokens.push_back({Token::Kind::string, value});
        } else {
            QString word;
            while (i < text.size()) {
                const QChar d = text.at(i);
                if (d.isSpace() || d == u'[' || d == u']' || d == u'=' || d == u'"') {
                    break;
                }
                word += d;
                ++i;
            }
            tokens.push_back({Token::Kind::word, word});
        }
    }
    return tokens;
}

// A cursor over the tokens: m_next only moves forward, through take, and each read is checked
// against atEnd first.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens)
        : m_tokens(std::move(tokens)) {}

    [[nodiscard]] bool atEnd() const { return m_next >= m_tokens.size(); }

    const Token* peek() const { return atEnd() ? nullptr : &m_tokens[m_next]; }

    // Returns the token and moves past it; what names the expected token in the message when none
    // is left.
    std::expected<Token, QString> take(const QString& what) {
        if (atEnd()) {
            return std::unexpected(QStringLiteral("expected %1 at the end").arg(what));
        }
        return m_tokens[m_next++];
    }

    std::expected<void, QString> expectWord(const QString& word) {
        auto token = take(QStringLiteral("\"%1\"").arg(word));
        if (!token) {
            return std::unexpected(token.error());
        }
        if (token->kind != Token::Kind::word || token->text != word) {
            return std::unexpected(
                QStringLiteral("expected \"%1\" but found \"%2\"").arg(word, token->text));
        }
        return {};
    }

    // A value may be quoted or a bare word, so identifier com.example and identifier "com.example"
    // give the same text.
    std::expected<QString, QString> value() {
        auto token = take(QStringLiteral("a value"));
        if (!token) {
            return std::unexpected(token.error());
        }
        if (token->kind != Token::Kind::string && token->kind != Token::Kind::word) {
            return std::unexpected(
                QStringLiteral("expected a value but found \"%1\"").arg(token->text));
        }
        return token->text;
    }

private:
    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
};

// Maps a certificate position to the slot convention of Clause: leaf is 0, root and anchor are -1,
// and any other word must parse as an int, so "-2" is one before the anchor and "1" the
// certificate after the leaf.
std::optional<int> slotOf(const QString& word) {
    if (word == u"leaf") {
        return 0;
    }
    if (word == u"root" || word == u"anchor") {
        return -1;
    }
    bool ok = false;
    const int n = word.toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return n;
}

} // namespace

std::expected<RequirementExpression, QString> RequirementExpression::parse(const QString& text) {
    auto tokens = tokenize(text);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    Parser parser(std::move(*tokens));
    RequirementExpression expression;
    // Input with no tokens, all-whitespace input included, is refused, so a parsed expression
    // holds at least one clause.
    if (parser.atEnd()) {
        return std::unexpected(QStringLiteral("empty requirement"));
    }
    while (true) {
        auto head = parser.take(QStringLiteral("a clause"));
        if (!head) {
            return std::unexpected(head.error());
        }
        if (head->kind != Token::Kind::word) {
            return std::unexpected(QStringLiteral("unexpected \"%1\"").arg(head->text));
        }
        Clause clause{};
        if (head->text == u"identifier") {
            auto id = parser.value();
            if (!id) {
                return std::unexpected(id.error());
            }
            clause = {Clause::Kind::identifier, 0, {}, *id};
        } else if (head->text == u"anchor") {
            if (auto apple = parser.expectWord(QStringLiteral("apple")); !apple) {
                return std::unexpected(apple.error());
            }
            if (auto generic = parser.expectWord(QStringLiteral("generic")); !generic) {
                return std::unexpected(generic.error());
            }
            clause = {Clause::Kind::appleGenericAnchor, 0, {}, {}};
        } else if (head->text == u"certificate" || head->text == u"cert") {
            // Both the kind and the text of the position are checked: a quoted "leaf" passes
            // slotOf but is refused as a string token.
            auto slotToken = parser.take(QStringLiteral("a certificate position"));
            if (!slotToken) {
                return std::unexpected(slotToken.error());
            }
            const auto slot = slotOf(slotToken->text);
            if (slotToken->kind != Token::Kind::word || !slot) {
                return std::unexpected(
                    QStringLiteral("bad certificate position \"%1\"").arg(slotToken->text));
            }
            auto open = parser.take(QStringLiteral("\"[\""));
            // A missing token and a wrong one give the same message here; take's own text is
            // dropped.
            if (!open || open->kind != Token::Kind::open) {
                return std::unexpected(
                    QStringLiteral("expected \"[\" after the certificate position"));
            }
            auto key = parser.take(QStringLiteral("a certificate key"));
            if (!key || key->kind != Token::Kind::word) {
                return std::unexpected(QStringLiteral("expected a certificate key"));
            }
            auto close = parser.take(QStringLiteral("\"]\""));
            if (!close || close->kind != Token::Kind::close) {
                return std::unexpected(QStringLiteral("expected \"]\" after the certificate key"));
            }
            // field. needs at least one character after it, so a bare field. is unsupported;
            // mid(6) keeps only the oid, as mid(8) below keeps only CN or OU.
            if (key->text.startsWith(u"field.") && key->text.size() > 6) {
                clause = {Clause::Kind::certificateField, *slot, key->text.mid(6), {}};
            } else if (key->text == u"subject.CN" || key->text == u"subject.OU") {
                auto equals = parser.take(QStringLiteral("\"=\""));
                if (!equals || equals->kind != Token::Kind::equals) {
                    return std::unexpected(
                        QStringLiteral("expected \"=\" after %1").arg(key->text));
                }
                auto value = parser.value();
                if (!value) {
                    return std::unexpected(value.error());
                }
                clause = {Clause::Kind::certificateSubject, *slot, key->text.mid(8), *value};
            } else {
                return std::unexpected(
                    QStringLiteral("unsupported certificate key \"%1\"").arg(key->text));
            }
        } else {
            return std::unexpected(QStringLiteral("unsupported clause \"%1\"").arg(head->text));
        }
        expression.m_clauses.push_back(std::move(clause));
        // After each clause the input may end or go on with and plus another clause; a trailing
        // and is refused.
        if (parser.atEnd()) {
            break;
        }
        if (auto conjunction = parser.expectWord(QStringLiteral("and")); !conjunction) {
            return std::unexpected(conjunction.error());
        }
        if (parser.atEnd()) {
            return std::unexpected(QStringLiteral("expected a clause after \"and\""));
        }
    }
    return expression;
}

// Clauses are joined by and, so the first one that fails decides, and the rest are not checked.
bool RequirementExpression::isSatisfiedBy(const CodeSignature& signature) const {
    for (const auto& clause : m_clauses) {
        if (!holds(clause, signature)) {
            return false;
        }
    }
    return true;
}

bool RequirementExpression::holds(const Clause& clause, const CodeSignature& signature) {
    switch (clause.kind) {
    case Clause::Kind::identifier:
        return signature.identifier == clause.value;
    case Clause::Kind::appleGenericAnchor:
        return signature.isAppleAnchored();
    case Clause::Kind::certificateField:
    case Clause::Kind::certificateSubject: {
        const auto size = static_cast<int>(signature.chain.size());
        // Example: with three certificates in the chain, slot 0 is index 0, slot -1 is index 2 and
        // slot -2 index 1; slot 3 or -4 falls outside, and the clause fails instead of reading
        // past the chain.
        const int index = clause.slot >= 0 ? clause.slot : size + clause.slot;
        if (index < 0 || index >= size) {
            return false;
        }
        const auto& certificate = signature.chain[static_cast<std::size_t>(index)];
        if (clause.kind == Clause::Kind::certificateField) {
            // Only the presence of the field is tested, not its content.
            return certificate.fields.contains(clause.key);
        }
        // The parser stores only CN or OU as the subject key, so any key other than CN reads the
        // organizational unit.
        const QString& actual =
            clause.key == u"CN" ? certificate.commonName : certificate.organizationalUnit;
        return actual == clause.value;
    }
    }
    return false;
}

} // namespace wyndlark::platform
