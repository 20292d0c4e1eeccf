#pragma once

#include "platform/PropertyListValue.h"

#include <QByteArray>
#include <QString>
#include <expected>

namespace wyndlark::platform {

// The XML property-list format, as the system writes it: the XML declaration, the plist DOCTYPE,
// one value inside <plist version="1.0">, tab indentation, dictionary keys sorted, and the text of
// strings and keys escaped (&, < and >). Errors are texts that say what was wrong.
class PropertyListSerialization {
public:
    PropertyListSerialization() = delete;

    // Fails when a string holds a character that XML 1.0 cannot carry.
    [[nodiscard]] static std::expected<QByteArray, QString> xmlData(const PropertyListValue& value);
    // Reads an XML property list; a date value is refused as unsupported.
    [[nodiscard]] static std::expected<PropertyListValue, QString>
    propertyList(const QByteArray& xml);
};

} // namespace wyndlark::platform
