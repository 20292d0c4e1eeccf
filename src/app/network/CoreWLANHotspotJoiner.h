#pragma once

#include "app/network/HotspotJoining.h"

namespace wyndlark {

// Joins through the Wi-Fi framework: the interface by name, a scan for the name, then the first
// network found, with the password or none. Logs nothing; the caller reports.
class CoreWLANHotspotJoiner final : public HotspotJoining {
public:
    [[nodiscard]] QCoro::Task<Result> join(QString ssid, std::optional<QString> password,
                                           QString interfaceName) override;

    // The network the interface is on, from the Wi-Fi framework: empty when it is on none, when
    // there is no such interface, or when the application may not see network names.
    [[nodiscard]] static QString currentNetworkName(const QString& interfaceName);
};

} // namespace wyndlark
