/*
 * Reads the helper daemon's registration status from the system on every call.
 */
#include "app/sleep/SMAppServiceHelperAvailability.h"

#include "app/sleep/HelperDaemonService.h"

namespace wyndlark {

LoginItemStatus SMAppServiceHelperAvailability::status() const {
    return HelperDaemonService::status(m_bundle);
}

} // namespace wyndlark
