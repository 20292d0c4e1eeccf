/*
 * Formats a Wi-Fi error code in the system's wording for that error domain.
 */
#include "platform/WiFiError.h"

namespace wyndlark::platform {

QString WiFiError::description() const {
    return QStringLiteral("The operation couldn’t be completed. (com.apple.coreWLAN.error error ") +
           QString::number(code) + QStringLiteral(".)");
}

} // namespace wyndlark::platform
