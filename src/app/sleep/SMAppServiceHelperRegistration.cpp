/*
 * Reports and removes the helper daemon's registration through HelperDaemonService, looking the
 * service up from the bundle on every call.
 */
#include "app/sleep/SMAppServiceHelperRegistration.h"

#include "app/sleep/HelperDaemonService.h"

namespace wyndlark {

LoginItemStatus SMAppServiceHelperRegistration::status() const {
    return HelperDaemonService::status(m_bundle);
}

std::expected<void, platform::ServiceManagementError>
SMAppServiceHelperRegistration::unregister() const {
    return HelperDaemonService::of(m_bundle).unregisterService();
}

} // namespace wyndlark
