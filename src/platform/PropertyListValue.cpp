/*
 * Converts an array value to a QStringList, giving nullopt when the value is not an array or any
 * element is not a string; an empty array gives an empty list.
 */
#include "platform/PropertyListValue.h"

namespace wyndlark::platform {

std::optional<QStringList> PropertyListValue::stringList() const {
    const Array* items = as<Array>();
    if (!items) {
        return std::nullopt;
    }
    QStringList strings;
    for (const PropertyListValue& item : *items) {
        const QString* text = item.as<QString>();
        if (!text) {
            return std::nullopt;
        }
        strings << *text;
    }
    return strings;
}

} // namespace wyndlark::platform
