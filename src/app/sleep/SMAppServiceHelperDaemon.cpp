#include "app/sleep/SMAppServiceHelperDaemon.h"

#include "app/sleep/HelperDaemonService.h"

namespace wyndlark {

LoginItemStatus SMAppServiceHelperDaemon::status() const {
    return HelperDaemonService::status(m_bundle);
}

std::expected<void, platform::ServiceManagementError>
SMAppServiceHelperDaemon::registerService() const {
    return HelperDaemonService::of(m_bundle).registerService();
}

std::expected<void, platform::ServiceManagementError> SMAppServiceHelperDaemon::unregister() const {
    return HelperDaemonService::of(m_bundle).unregisterService();
}

void SMAppServiceHelperDaemon::openSystemSettingsLoginItems() const {
    platform::AppService::openSystemSettingsLoginItems();
}

} // namespace wyndlark
