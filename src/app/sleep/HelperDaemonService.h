#pragma once

#include "app/sleep/LoginItemStatus.h"
#include "platform/AppService.h"

#include <QString>

namespace wyndlark {

// The service-management object of the helper daemon, built anew for every operation from the
// name of its property list, as the three adapters over it share it.
struct HelperDaemonService {
    [[nodiscard]] static platform::AppService of(const QString& bundle);
    [[nodiscard]] static LoginItemStatus status(const QString& bundle);
};

} // namespace wyndlark
