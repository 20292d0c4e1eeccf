#pragma once

#include "app/state/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <expected>

namespace wyndlark {

// A box of the days/hours/minutes duration entry.
enum class DurationField { days, hours, minutes };

// "days", "hours" or "minutes".
[[nodiscard]] QString durationFieldName(DurationField field);

// Exactly those three texts, case-sensitive; another text is corrupt ("unknown field " and the
// text), another JSON type a type mismatch.
[[nodiscard]] std::expected<DurationField, DecodingError>
decodeDurationField(const QJsonValue& value, const QStringList& codingPath);

} // namespace wyndlark
