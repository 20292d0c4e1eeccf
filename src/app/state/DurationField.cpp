/*
 * Maps the duration-entry boxes to their JSON names and back. Both directions use
 * durationFieldName, so every name written reads back as the same box.
 */
#include "app/state/DurationField.h"

#include "app/state/JsonCodec.h"

namespace wyndlark {

QString durationFieldName(DurationField field) {
    switch (field) {
    case DurationField::days:
        return QStringLiteral("days");
    case DurationField::hours:
        return QStringLiteral("hours");
    case DurationField::minutes:
        return QStringLiteral("minutes");
    }
    // Reached only for a value outside the three enumerators, which falls back to hours like the
    // default.
    return QStringLiteral("hours");
}

std::expected<DurationField, DecodingError> decodeDurationField(const QJsonValue& value,
                                                                const QStringList& codingPath) {
    const auto name = JsonCodec<QString>::decode(value, codingPath);
    if (!name) {
        return std::unexpected(name.error());
    }
    // Each box is tried by comparing the text with its written name, so there is no second list of
    // texts to keep in step.
    for (const auto field : {DurationField::days, DurationField::hours, DurationField::minutes}) {
        if (*name == durationFieldName(field)) {
            return field;
        }
    }
    return std::unexpected(
        DecodingError::dataCorrupted(codingPath, QStringLiteral("unknown field ") + *name));
}

} // namespace wyndlark
