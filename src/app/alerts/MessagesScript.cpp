/*
 * Builds the AppleScript source that sends one message, and decides which typed handles are
 * usable. source joins five lines with line feeds and inserts the handle and the text through
 * escaped. normalizedHandle trims the text and bounds its length. It then tries the e-mail pattern
 * on the trimmed text, and the phone pattern on that text with its separators removed.
 */
#include "app/alerts/MessagesScript.h"

#include <QRegularExpression>
#include <QStringList>

namespace wyndlark {

namespace {

QString escaped(QString value) {
    // Backslashes come first so the backslashes added below for quotes and line feeds are not
    // doubled again: a"b becomes a\"b, not a\\"b.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'"', QStringLiteral("\\\""));
    value.replace(u'\n', QStringLiteral("\\n"));
    value.remove(u'\r');
    return value;
}

bool matchesWhole(const QRegularExpression& expression, const QString& text) {
    // An invalid expression counts as no match, so it admits no handle.
    return expression.isValid() && expression.match(text).hasMatch();
}

constexpr qsizetype kMaxHandleLength = 254;

} // namespace

QString MessagesScript::source(const QString& text, const QString& handle) {
    return QStringList{
        QStringLiteral("tell application \"Messages\""),
        QStringLiteral("    set targetService to 1st account whose service type = iMessage"),
        QStringLiteral("    set targetBuddy to participant \"") + escaped(handle) +
            QStringLiteral("\" of targetService"),
        QStringLiteral("    send \"") + escaped(text) + QStringLiteral("\" to targetBuddy"),
        QStringLiteral("end tell"),
    }
        .join(u'\n');
}

std::optional<QString> MessagesScript::normalizedHandle(const QString& text) {
    // Whole-text matches: anchored at both ends, so a line break cannot end a match early.
    static const QRegularExpression email(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}")));
    static const QRegularExpression phone(
        QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]{7,15}")));

    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kMaxHandleLength) {
        return std::nullopt;
    }
    if (matchesWhole(email, trimmed)) {
        return trimmed;
    }
    // Example: "+1 (234) 567-8900" becomes "+12345678900", which matches "+" and 11 digits.
    QString digits;
    for (const QChar c : trimmed) {
        if (!QStringView(u" .-()").contains(c)) {
            // Any other character is kept, so letters or a "+" after the start make the phone
            // match fail.
            digits += c;
        }
    }
    if (matchesWhole(phone, digits)) {
        return digits;
    }
    return std::nullopt;
}

} // namespace wyndlark
