/*
 * Adapts the helper daemon's service to LoginItemServicing, building the service object from the
 * bundle and the plist name on each call.
 */
#include "app/sleep/SMAppServiceHelperDaemon.h"

#include "helperkit/HelperConstants.h"

namespace wyndlark {

platform::AppService SMAppServiceHelperDaemon::service() const {
    return platform::AppService::daemon(HelperConstants::plistName(), m_bundle);
}

LoginItemStatus SMAppServiceHelperDaemon::status() const {
    // The raw status goes through LoginItemStatus::fromRaw, so an unrecognised value becomes
    // Unknown instead of failing.
    return LoginItemStatus::fromRaw(service().status());
}

std::expected<void, platform::ServiceManagementError>
SMAppServiceHelperDaemon::registerService() const {
    return service().registerService();
}

std::expected<void, platform::ServiceManagementError> SMAppServiceHelperDaemon::unregister() const {
    return service().unregisterService();
}

void SMAppServiceHelperDaemon::openSystemSettingsLoginItems() const {
    platform::AppService::openSystemSettingsLoginItems();
}

} // namespace wyndlark
