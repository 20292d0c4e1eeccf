#pragma once

#include "platform/PropertyListValue.h"

#include <QString>
#include <optional>

namespace wyndlark {

// What the running executable's main bundle says of itself: its identifier, where it is, and its
// information dictionary. The two tests below decide whether the system would treat the process
// as an application that may post user notifications.
struct AppBundle {
    std::optional<QString> identifier;
    QString path;
    std::optional<platform::PropertyListValue::Dictionary> info;

    // Read afresh from the main bundle on every call.
    [[nodiscard]] static AppBundle main();

    // This application's identifier: the main bundle's, else the one built into the program.
    [[nodiscard]] static QString ownIdentifier();

    // An identifier, a path whose extension is exactly "app", and "CFBundlePackageType" the
    // string "APPL": an application bundle in full.
    [[nodiscard]] bool isApplication() const;
    // An identifier and a path whose extension is exactly "app", the package type unexamined.
    [[nodiscard]] bool hasApplicationPath() const;
};

} // namespace wyndlark
