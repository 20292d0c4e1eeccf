#pragma once

#include "app/state/DurationField.h"

#include <QCoreApplication>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace wyndlark::ui {

// The days, hours and minutes boxes the user fills digit by digit. An empty box is absent, which
// is not the same as a box holding 0. A value type: nothing is shared.
struct DurationInput {
    Q_DECLARE_TR_FUNCTIONS(DurationInput)

public:
    using Field = DurationField;

    std::optional<std::int64_t> days;
    std::optional<std::int64_t> hours;
    std::optional<std::int64_t> minutes;

    friend bool operator==(const DurationInput&, const DurationInput&) = default;

    static constexpr std::array<Field, 3> allFields{Field::days, Field::hours, Field::minutes};

    // The largest value a box may hold: 30 days, 23 hours, 59 minutes.
    [[nodiscard]] static std::int64_t cap(Field field);
    // "Days", "Hours", "Minutes", in the user's language.
    [[nodiscard]] static QString placeholder(Field field);
    // "Up to 30 days", "0–23", "0–59": built from the caps and never translated.
    [[nodiscard]] static QString help(Field field);

    [[nodiscard]] const std::optional<std::int64_t>& box(Field field) const;
    [[nodiscard]] std::optional<std::int64_t>& box(Field field);

    // Whether the box could take one more digit. A box holding 0 answers true although a second
    // 0 is refused: the next non-zero digit replaces it.
    [[nodiscard]] bool canAcceptDigit(Field field) const;
    // False, and the input unchanged, when the digit is refused.
    bool append(std::int64_t digit, Field field);
    // False when the box was already empty; a single digit empties the box rather than leaving 0.
    bool backspace(Field field);
    // Seconds, or absent when a box exceeds its cap or the length is not positive.
    [[nodiscard]] std::optional<double> total() const;
};

} // namespace wyndlark::ui
