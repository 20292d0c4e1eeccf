#pragma once

#include "platform/PropertyListValue.h"

#include <QString>
#include <optional>

namespace wyndlark::platform {

// A bundle's information dictionary: the XML property list <bundle>/Contents/Info.plist.
class BundleInfo {
public:
    BundleInfo() = delete;

    [[nodiscard]] static QString file(const QString& bundle);
    // Absent when the file is missing, is not a regular file, or does not hold a dictionary.
    [[nodiscard]] static std::optional<PropertyListValue::Dictionary> read(const QString& bundle);
    // A string value of the dictionary; empty when absent or not a string.
    [[nodiscard]] static QString string(const PropertyListValue::Dictionary& info,
                                        const QString& key);
};

} // namespace wyndlark::platform
