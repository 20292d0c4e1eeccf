/*
 * Removes the seconds from a locale's time format, then formats a wall time with what is left. The
 * format is split into runs of one letter, quoted literals and separators. Each seconds or
 * fraction field is dropped, along with the separator before it and a quoted unit after it.
 */
#include "runtime/ShortTime.h"

#include <QDateTime>
#include <cmath>
#include <vector>

namespace wyndlark::text {

QString withoutSeconds(const QString& format) {
    // A format is fields (runs of one letter), quoted literals and separators between them.
    struct Token {
        QString text;
        enum class Kind { field, quoted, separator } kind;
    };
    std::vector<Token> tokens;
    // A separator run stops at the next letter or quote, so "HH:mm" splits into HH, ":" and mm.
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        Token::Kind kind = Token::Kind::separator;
        if (c == u'\'') {
            kind = Token::Kind::quoted;
            // Up to the closing quote; two quotes in a row are one quote inside the literal.
            while (end < format.size()) {
                if (format.at(end) == u'\'') {
                    if (end + 1 < format.size() && format.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c.isLetter()) {
            kind = Token::Kind::field;
            // Only repeats of the same letter join a field, so "Hmm" is two fields, H and mm.
            while (end < format.size() && format.at(end) == c) {
                ++end;
            }
        } else {
            while (end < format.size() && !format.at(end).isLetter() && format.at(end) != u'\'') {
                ++end;
            }
        }
        tokens.push_back({format.mid(i, end - i), kind});
        i = end;
    }
    const auto isBlank = [](const Token& token) {
        return token.kind == Token::Kind::separator && token.text.trimmed().isEmpty();
    };
    std::vector<Token> kept;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        // The front letter decides: 's' is seconds and 'z' a fraction of a second, however long
        // the run.
        const bool seconds = token.kind == Token::Kind::field &&
                             (token.text.front() == u's' || token.text.front() == u'z');
        if (!seconds) {
            kept.push_back(token);
            continue;
        }
        // "HH:mm:ss" gives HH, ":", mm, ":", ss; the ":" already kept before ss is dropped here,
        // leaving "HH:mm".
        if (!kept.empty() && kept.back().kind == Token::Kind::separator) {
            kept.pop_back();
        }
        // A unit that names the field goes with it.
        std::size_t next = i + 1;
        if (next < tokens.size() && isBlank(tokens[next])) {
            ++next;
        }
        // In "mm 'min' ss 's'" the blank after ss is skipped, and the quoted 's' is found and
        // passed over with it, so the result ends at "'min'".
        if (next < tokens.size() && tokens[next].kind == Token::Kind::quoted) {
            i = next;
        } else if (kept.empty() && i + 1 < tokens.size() &&
                   tokens[i + 1].kind == Token::Kind::separator) {
            // Leading, it had no separator before it: the one after it goes instead.
            ++i;
        }
    }
    QString out;
    for (const Token& token : kept) {
        out += token.text;
    }
    return out;
}

QString shortTimeOfDay(runtime::WallTime time, const QLocale& locale) {
    // Rounds to whole milliseconds; with no zone given the QDateTime is in local time, so time()
    // is the local time of day.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(runtime::secondsSince1970(time) * 1000)));
    return locale.toString(local.time(), withoutSeconds(locale.timeFormat(QLocale::ShortFormat)));
}

} // namespace wyndlark::text
