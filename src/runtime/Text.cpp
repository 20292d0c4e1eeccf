#include "runtime/Text.h"

#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <charconv>
#include <cmath>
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
    const bool exponent = magnitude != 0 && (magnitude < F(1e-4) || magnitude >= exponentFrom);
    const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    QString out = QString::fromLatin1(buffer.data(), end - buffer.data());
    if (!exponent && !out.contains(QLatin1Char('.'))) {
        out += QStringLiteral(".0");
    }
    return out;
}

QDateTime utc(runtime::WallTime time) {
    const auto seconds = static_cast<qint64>(std::floor(runtime::secondsSince1970(time)));
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

} // namespace

QString describe(double value) {
    return describeFloating(value, 9007199254740992.0);
}

QString describe(float value) {
    return describeFloating(value, 16777216.0f);
}

QString iso8601(runtime::WallTime time) {
    return utc(time).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString dateDescription(runtime::WallTime time) {
    return utc(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"));
}

QString quoted(const QString& value) {
    QString out = QStringLiteral("\"");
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

} // namespace wyndlark::text
