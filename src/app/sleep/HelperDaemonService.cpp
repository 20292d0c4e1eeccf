/*
 * Builds the helper daemon's service object from its property list name and the bundle, and
 * converts that object's raw status.
 */
#include "app/sleep/HelperDaemonService.h"

#include "helperkit/HelperConstants.h"

namespace wyndlark {

platform::AppService HelperDaemonService::of(const QString& bundle) {
    return platform::AppService::daemon(HelperConstants::plistName(), bundle);
}

LoginItemStatus HelperDaemonService::status(const QString& bundle) {
    return LoginItemStatus::fromRaw(of(bundle).status());
}

} // namespace wyndlark
