#pragma once

#include <QStringView>
#include <concepts>
#include <limits>
#include <optional>

namespace wyndlark::text {

// A decimal integer as the standard integer parser reads one: an optional "+" or "-", then one or
// more ASCII digits, and nothing else (no white space, no other digits); absent when it does not
// fit in T.
template <std::signed_integral T>
[[nodiscard]] std::optional<T> decimal(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range holds the magnitude of the minimum.
    constexpr T limit = std::numeric_limits<T>::min();
    T value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const T digit = static_cast<T>(c - u'0');
        // Division truncates toward zero, which for this negative bound is the ceiling.
        if (value < (limit + digit) / 10) {
            return std::nullopt;
        }
        value = static_cast<T>(value * 10 - digit);
    }
    if (negative) {
        return value;
    }
    if (value == limit) {
        return std::nullopt;
    }
    return static_cast<T>(-value);
}

} // namespace wyndlark::text
