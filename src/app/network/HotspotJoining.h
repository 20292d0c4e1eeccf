#pragma once

#include "app/network/WiFiFailure.h"

#include <QCoroTask>
#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// Joins the Wi-Fi interface to a network by name. Main thread; the work happens away from it.
class HotspotJoining {
public:
    // True: associated. False: no such network is visible now (try later). A failure: the
    // interface is missing, the scan failed or the association was refused.
    using Result = std::expected<bool, WiFiFailure>;

    virtual ~HotspotJoining() = default;
    // Without a password the system uses the one it keeps for that network.
    [[nodiscard]] virtual QCoro::Task<Result> join(QString ssid, std::optional<QString> password,
                                                   QString interfaceName) = 0;
};

} // namespace wyndlark
