/*
 * Validates and edits three optional boxes for days, hours and minutes. append and backspace build
 * each box's value one decimal digit at a time. cap bounds every box, and total turns the boxes
 * into seconds.
 */
#include "app/ui/components/DurationInput.h"

namespace wyndlark::ui {

namespace {

// A box never holds more than two decimal characters; a negative value set directly counts its
// sign as one.
bool hasMoreThanOneCharacter(std::int64_t value) {
    // For example, -5 has two characters, so a box holding it takes no more digits.
    return QString::number(value).size() > 1;
}

} // namespace

std::int64_t DurationInput::cap(Field field) {
    switch (field) {
    case Field::days:
        return 30;
    case Field::hours:
        return 23;
    case Field::minutes:
        return 59;
    }
    return 0;
}

QString DurationInput::placeholder(Field field) {
    switch (field) {
    case Field::days:
        return tr("Days");
    case Field::hours:
        return tr("Hours");
    case Field::minutes:
        return tr("Minutes");
    }
    return {};
}

QString DurationInput::help(Field field) {
    if (field == Field::days) {
        return QStringLiteral("Up to %1 days").arg(cap(field));
    }
    // The dash is an en dash, so the hours text reads "0–23".
    return QStringLiteral("0\u2013%1").arg(cap(field));
}

const std::optional<std::int64_t>& DurationInput::box(Field field) const {
    switch (field) {
    case Field::days:
        return days;
    case Field::hours:
        return hours;
    case Field::minutes:
        break;
    }
    return minutes;
}

std::optional<std::int64_t>& DurationInput::box(Field field) {
    // The const_cast is sound here because this overload is only reached through a non-const
    // object.
    return const_cast<std::optional<std::int64_t>&>(std::as_const(*this).box(field));
}

bool DurationInput::canAcceptDigit(Field field) const {
    const auto& value = box(field);
    if (!value) {
        return true;
    }
    if (hasMoreThanOneCharacter(*value)) {
        return false;
    }
    // For example, a box holding 3 hours answers false because 30 exceeds 23, while 2 answers true
    // because 20 does not.
    return *value * 10 <= cap(field);
}

bool DurationInput::append(std::int64_t digit, Field field) {
    if (digit < 0 || digit > 9) {
        return false;
    }
    auto& value = box(field);
    if (value && ((*value == 0 && digit == 0) || hasMoreThanOneCharacter(*value))) {
        return false;
    }
    // An empty box or a 0 counts as 0, so a digit after a 0 replaces it. For example, 6 then 0
    // gives 60 minutes, which is refused because it exceeds 59.
    const std::int64_t next = value.value_or(0) * 10 + digit;
    if (next > cap(field)) {
        return false;
    }
    value = next;
    return true;
}

bool DurationInput::backspace(Field field) {
    auto& value = box(field);
    if (!value) {
        return false;
    }
    // For example, 23 becomes 2, and 2 becomes an empty box.
    if (*value < 10) {
        value.reset();
    } else {
        *value /= 10;
    }
    return true;
}

std::optional<double> DurationInput::total() const {
    for (const auto field : allFields) {
        if (box(field) && *box(field) > cap(field)) {
            return std::nullopt;
        }
    }
    // In floating point: a box set directly may hold a very negative value, and its product must
    // not overflow.
    const double seconds = static_cast<double>(days.value_or(0)) * 86400.0 +
                           static_cast<double>(hours.value_or(0)) * 3600.0 +
                           static_cast<double>(minutes.value_or(0)) * 60.0;
    // This rejects zero and negative totals. For example, 1 day and 2 hours give 93600.
    if (!(seconds > 0)) {
        return std::nullopt;
    }
    return seconds;
}

} // namespace wyndlark::ui
