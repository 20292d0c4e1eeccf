/*
 * Gives the description of a power cycle whose wait was cancelled.
 */
#include "app/network/WiFiFailure.h"

namespace wyndlark {

QString WiFiCycleCancelled::description() const {
    return QStringLiteral("the power cycle was cancelled after Wi-Fi was turned back on");
}

} // namespace wyndlark
