#include "app/shell/updates/BuildNumber.h"

#include <QCborValue>
#include <cmath>
#include <limits>

namespace wyndlark {

namespace {

// 2^63: the first real above every signed 64-bit integer.
constexpr double kInt64Bound = 9223372036854775808.0;

std::optional<qint64> atLeastOne(qint64 number) {
    if (number < 1) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<qint64> BuildNumber::parse(const QJsonValue& value) {
    // Booleans first: a JSON true must never be taken for the number 1.
    if (value.isBool() || value.isUndefined()) {
        return std::nullopt;
    }
    if (value.isString()) {
        return parse(value.toString());
    }
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // An integer in the text stays an integer, even where a double could not hold it exactly.
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (number.isInteger()) {
        return atLeastOne(number.toInteger());
    }
    const double real = value.toDouble();
    if (std::isfinite(real) && std::trunc(real) == real && real >= -kInt64Bound &&
        real < kInt64Bound) {
        return atLeastOne(static_cast<qint64>(real));
    }
    if (real > 0 && real < 1e15 && std::trunc(real) == real) {
        return static_cast<qint64>(real);
    }
    return std::nullopt;
}

std::optional<qint64> BuildNumber::parse(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    if (begin == end) {
        return std::nullopt;
    }
    qint64 number = 0;
    for (qsizetype at = begin; at < end; ++at) {
        const char16_t c = text.at(at).unicode();
        // ASCII only: digits of other scripts are no build number.
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        if (number > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return std::nullopt;
        }
        number = number * 10 + digit;
    }
    return atLeastOne(number);
}

} // namespace wyndlark
