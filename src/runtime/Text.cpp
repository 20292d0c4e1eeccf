/*
 * Formats numbers and UTC dates as text, parses two strict ISO 8601 forms into wall times, and
 * escapes text for quoting or for showing control characters. Floating values go through
 * std::to_chars, fixed or scientific by their magnitude. Dates go through a clamped UTC QDateTime.
 * Parsing checks fixed positions and digits and each field against the calendar, then counts
 * seconds from days since 1970, less the offset.
 */
#include "runtime/Text.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace wyndlark::text {

namespace {

// Below 1e-4 and from 2^(mantissa bits + 1) up, the system switches to exponent form.
template <typename F>
QString describeFloating(F value, F exponentFrom) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    std::array<char, 64> buffer{};
    const F magnitude = std::fabs(value);
    // Zero stays fixed and reads "0.0"; 0.00005 is below 1e-4 and reads "5e-05".
    const bool exponent = magnitude != 0 && (magnitude < F(1e-4) || magnitude >= exponentFrom);
    const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
    // With a format but no precision, to_chars writes the shortest text that reads back as the
    // same value.
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    QString out = QString::fromLatin1(buffer.data(), end - buffer.data());
    // Fixed output of a whole value has no point: 1800000000.0 comes out "1800000000" and becomes
    // "1800000000.0".
    if (!exponent && !out.contains(QLatin1Char('.'))) {
        out += QStringLiteral(".0");
    }
    return out;
}

// Clamped to the years 1 to 9999 (NaN counts as 1970), so that a far-off or broken time still
// reads as a date and never overflows the conversion to whole seconds.
QDateTime utc(runtime::WallTime time) {
    constexpr double kFirst = -62135596800.0; // 0001-01-01T00:00:00Z
    constexpr double kLast = 253402300799.0;  // 9999-12-31T23:59:59Z
    const double raw = runtime::secondsSince1970(time);
    // floor runs before the cast, so -0.5 s gives -1, the second before the epoch, rather than
    // rounding toward zero.
    const double seconds = std::isnan(raw) ? 0.0 : std::clamp(std::floor(raw), kFirst, kLast);
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), QTimeZone::utc());
}

// Reads `count` ASCII digits at `at`; absent when any of them is not 0-9.
std::optional<int> digits(QByteArrayView text, qsizetype at, qsizetype count) {
    int value = 0;
    // No bounds check: callers read only positions inside a length they have already checked.
    for (qsizetype i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12; parseIso8601 tests the range first, and || skips this call when it
    // fails.
    return month == 2 && isLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysSince1970(int year, int month, int day) {
    // The year starts in March so the leap day comes last. For 1970-01-01: y=1969, era=4,
    // yearOfEra=369, shiftedMonth=10, dayOfYear=306, dayOfEra=135080, and 584388+135080-719468=0.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = y / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

QString describe(double value) {
    // 2^53 for double and 2^24 for float, the first powers of two past each type's exact integers.
    return describeFloating(value, 9007199254740992.0);
}

QString describe(float value) {
    return describeFloating(value, 16777216.0f);
}

QString truncated(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("0");
    }
    // 2^63 is exactly representable; anything at or past it would overflow the conversion.
    constexpr double limit = 9223372036854775808.0;
    // Past 2^63 the cast would overflow, so the result is pinned to the qint64 limit instead.
    if (value >= limit) {
        return QString::number(std::numeric_limits<qint64>::max());
    }
    if (value <= -limit) {
        return QString::number(std::numeric_limits<qint64>::min());
    }
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

QString iso8601(runtime::WallTime time) {
    return utc(time).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString dateDescription(runtime::WallTime time) {
    return utc(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"));
}

std::optional<runtime::WallTime> parseIso8601(QByteArrayView text) {
    const qsizetype length = text.size();
    // 20 characters for the "Z" form, 25 for the "+hh:mm" form; a length check first keeps every
    // fixed index below in range.
    if (length != 20 && length != 25) {
        return std::nullopt;
    }
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    // The year floor also keeps daysSince1970 away from negative years, where its division would
    // not floor.
    if (*year < 1970 || *year > 9999) {
        return std::nullopt;
    }
    std::int64_t offset = 0;
    if (length == 20) {
        if (text[19] != 'Z') {
            return std::nullopt;
        }
    } else {
        const char sign = text[19];
        if ((sign != '+' && sign != '-') || text[22] != ':') {
            return std::nullopt;
        }
        const auto offsetHours = digits(text, 20, 2);
        const auto offsetMinutes = digits(text, 23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        // "+02:00" gives 7200, which is subtracted below, so 10:00+02:00 names 08:00 UTC.
        offset = std::int64_t{*offsetHours} * 3600 + std::int64_t{*offsetMinutes} * 60;
        if (sign == '-') {
            offset = -offset;
        }
    }
    // A field the calendar would roll over (the 30th of February, hour 24, second 60) names
    // no moment of its own, so it is refused instead of normalised.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const std::int64_t seconds = daysSince1970(*year, *month, *day) * 86400 +
                                 std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + *second -
                                 offset;
    return runtime::wallTime(static_cast<double>(seconds));
}

std::optional<runtime::WallTime> parseIso8601(const QString& text) {
    // Non-ASCII characters become several bytes, so the length check then refuses them.
    const QByteArray utf8 = text.toUtf8();
    return parseIso8601(QByteArrayView(utf8));
}

QString quoted(const QString& value) {
    QString out = QStringLiteral("\"");
    // Walks code points, so a surrogate pair is tested and kept as one character.
    const auto codepoints = value.toUcs4();
    for (const char32_t c : codepoints) {
        switch (c) {
        case U'"':
            out += QStringLiteral("\\\"");
            break;
        case U'\\':
            out += QStringLiteral("\\\\");
            break;
        case U'\n':
            out += QStringLiteral("\\n");
            break;
        case U'\r':
            out += QStringLiteral("\\r");
            break;
        case U'\t':
            out += QStringLiteral("\\t");
            break;
        case U'\0':
            out += QStringLiteral("\\0");
            break;
        case U'\'':
            out += QStringLiteral("\\'");
            break;
        default:
            if (c < 0x20 || c == 0x7f || !QChar::isPrint(c)) {
                out += QStringLiteral("\\u{%1}").arg(static_cast<uint>(c), 0, 16);
            } else {
                out += QString::fromUcs4(&c, 1);
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString visibleControls(const QString& value) {
    const auto hidden = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029;
    };
    // Text with nothing hidden is returned as it came, without building a copy.
    if (std::none_of(value.begin(), value.end(), hidden)) {
        return value;
    }
    QString out;
    out.reserve(value.size() + 8);
    for (const QChar c : value) {
        if (!hidden(c)) {
            out += c;
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else {
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(c.unicode()), 4, 16,
                                               QLatin1Char('0'));
        }
    }
    return out;
}

QString trimmedSpacesAndTabs(const QString& value) {
    qsizetype start = 0;
    qsizetype end = value.size();
    // Only space and tab count, unlike QString::trimmed, which also strips line breaks.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(value.at(start))) {
        ++start;
    }
    while (end > start && blank(value.at(end - 1))) {
        --end;
    }
    return value.mid(start, end - start);
}

} // namespace wyndlark::text
