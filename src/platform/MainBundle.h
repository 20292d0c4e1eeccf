#pragma once

#include "platform/PropertyListValue.h"

#include <QString>
#include <optional>

namespace wyndlark::platform {

// Where the running application's bundle is, as the system's main bundle reports it: the
// "<name>.app" folder when the executable lies in its Contents/MacOS, else the executable's own
// folder (a tool that is not bundled).
struct MainBundle {
    [[nodiscard]] static QString path();
    // The same for an executable at `executable`.
    [[nodiscard]] static QString pathFor(const QString& executable);
    [[nodiscard]] static QString executablePath();

    // The bundle's information dictionary, Contents/Info.plist beside the Contents/MacOS that
    // holds the executable; absent for an executable outside a bundle, or when the file is not a
    // property list holding a dictionary. Read afresh on every call.
    [[nodiscard]] static std::optional<PropertyListValue::Dictionary> infoDictionary();
    [[nodiscard]] static std::optional<PropertyListValue::Dictionary>
    infoDictionaryFor(const QString& executable);
    // "CFBundleIdentifier" of the information dictionary when it is a string that is not empty.
    [[nodiscard]] static std::optional<QString> bundleIdentifier();
};

} // namespace wyndlark::platform
