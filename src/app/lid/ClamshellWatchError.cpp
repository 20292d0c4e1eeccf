/*
 * Turns each ClamshellWatchError case into the short text written to logs.
 */
#include "app/lid/ClamshellWatchError.h"

namespace wyndlark {

QString ClamshellWatchError::description() const {
    if (as<RootDomainNotFound>()) {
        return QStringLiteral("IOPMrootDomain not found");
    }
    if (as<PortCreateFailed>()) {
        return QStringLiteral("IONotificationPortCreate failed");
    }
    // Neither earlier case matched, so as<InterestRefused>() is non-null here; code -3 gives
    // "IOServiceAddInterestNotification failed (-3)".
    return QStringLiteral("IOServiceAddInterestNotification failed (") +
           QString::number(as<InterestRefused>()->code) + u')';
}

} // namespace wyndlark
