/*
 * Adapts the application's own main-app service to LoginItemServicing: each call builds a fresh
 * platform::AppService from the stored bundle path and root and forwards to it, so every answer is
 * the system's state at that moment.
 */
#include "app/shell/login/SMAppServiceLoginItem.h"

namespace wyndlark {

platform::AppService SMAppServiceLoginItem::service() const {
    return platform::AppService::mainApp(m_bundle, m_root);
}

LoginItemStatus SMAppServiceLoginItem::status() const {
    return LoginItemStatus::fromRaw(service().status());
}

std::expected<void, platform::ServiceManagementError>
SMAppServiceLoginItem::registerService() const {
    return service().registerService();
}

std::expected<void, platform::ServiceManagementError> SMAppServiceLoginItem::unregister() const {
    return service().unregisterService();
}

void SMAppServiceLoginItem::openSystemSettingsLoginItems() const {
    platform::AppService::openSystemSettingsLoginItems();
}

} // namespace wyndlark
