#include "app/ui/components/DurationParser.h"

#include <QList>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace wyndlark::ui {

namespace {

// A decimal integer: ASCII digits with at most a leading sign, as the callers have checked;
// absent when it does not fit 64 bits or has no digit.
std::optional<std::int64_t> integer(std::string_view digits) {
    if (digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

bool isAsciiDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

std::optional<std::int64_t> unitSeconds(char32_t c) {
    switch (c) {
    case U'd':
        return 86400;
    case U'h':
        return 3600;
    case U'm':
        return 60;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<double> DurationParser::seconds(const QString& text) {
    const QString trimmed = text.trimmed().toLower();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }

    // A bare integer is a number of minutes. One beyond 64 bits falls through to the scan, which
    // ends without a unit.
    const std::string utf8 = trimmed.toStdString();
    bool bare = true;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (!(isAsciiDigit(static_cast<unsigned char>(c)) || (i == 0 && (c == '+' || c == '-')))) {
            bare = false;
            break;
        }
    }
    if (bare) {
        if (const auto minutes = integer(utf8)) {
            std::int64_t product = 0;
            if (*minutes < 1 || __builtin_mul_overflow(*minutes, std::int64_t{60}, &product)) {
                return std::nullopt;
            }
            return static_cast<double>(product);
        }
    }

    std::int64_t total = 0;
    std::string pending;
    bool sawUnit = false;
    for (const char32_t c : trimmed.toUcs4()) {
        if (isAsciiDigit(c)) {
            pending.push_back(static_cast<char>(c));
            continue;
        }
        if (c == U' ') {
            continue;
        }
        const auto unit = unitSeconds(c);
        if (!unit) {
            return std::nullopt;
        }
        const auto number = integer(pending);
        std::int64_t product = 0;
        if (!number || __builtin_mul_overflow(*number, *unit, &product) ||
            __builtin_add_overflow(total, product, &total)) {
            return std::nullopt;
        }
        pending.clear();
        sawUnit = true;
    }
    if (!sawUnit || !pending.empty() || total < 1) {
        return std::nullopt;
    }
    return static_cast<double>(total);
}

} // namespace wyndlark::ui
