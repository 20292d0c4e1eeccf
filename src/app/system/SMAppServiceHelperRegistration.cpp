/*
 * Reads the helper daemon's status and unregisters it, both for the bundle this object holds.
 */
#include "app/system/SMAppServiceHelperRegistration.h"

#include "app/system/HelperDaemonService.h"

namespace wyndlark {

LoginItemStatus SMAppServiceHelperRegistration::status() const {
    return HelperDaemonService::status(m_bundle);
}

// Whatever service-management error the daemon service reports comes back as is.
std::expected<void, platform::ServiceManagementError>
SMAppServiceHelperRegistration::unregister() const {
    return HelperDaemonService::of(m_bundle).unregisterService();
}

} // namespace wyndlark
