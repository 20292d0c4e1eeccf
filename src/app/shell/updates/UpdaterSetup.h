#pragma once

#include "platform/PropertyListValue.h"

#include <QString>

namespace wyndlark {

// Whether the update framework may run at all.
class UpdaterSetup {
public:
    UpdaterSetup() = delete;

    // The bundle's path ends in ".app", the information dictionary names an https feed address
    // and a signing key that is not empty. A plain build names neither, so it never updates.
    [[nodiscard]] static bool isConfigured(const platform::PropertyListValue::Dictionary& info,
                                           const QString& bundlePath);
};

} // namespace wyndlark
