#pragma once

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// Readings of pmset's output. Lines end at any of U+000A to U+000D, U+0085, U+2028, U+2029; any
// horizontal white space around a line is trimmed, but only spaces and tabs separate its fields.
struct PmsetOutput {
    // SleepDisabled from `pmset -g`: the first line whose first field is SleepDisabled, followed by
    // a value, decides; absent when that value is neither 0 nor 1, or when no line has one.
    [[nodiscard]] static std::optional<bool> sleepDisabled(const QString& output);
    // Low Power Mode from the Battery Power section of `pmset -g custom`: its first lowpowermode
    // line, else its first powermode line, read as 0 or 1; otherwise why it gives no reading.
    [[nodiscard]] static std::expected<bool, QString> lowPowerMode(const QString& output);
};

} // namespace wyndlark
