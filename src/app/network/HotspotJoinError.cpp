/*
 * Builds the readable message for a missing Wi-Fi interface.
 */
#include "app/network/HotspotJoinError.h"

namespace wyndlark {

QString HotspotJoinError::description() const {
    return QStringLiteral("CoreWLAN could not open Wi-Fi interface ") + interfaceName;
}

} // namespace wyndlark
