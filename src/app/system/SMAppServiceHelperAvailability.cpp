/*
 * Reports the helper daemon's login-item status for the bundle this object holds.
 */
#include "app/system/SMAppServiceHelperAvailability.h"

#include "app/system/HelperDaemonService.h"

namespace wyndlark {

LoginItemStatus SMAppServiceHelperAvailability::status() const {
    return HelperDaemonService::status(m_bundle);
}

} // namespace wyndlark
