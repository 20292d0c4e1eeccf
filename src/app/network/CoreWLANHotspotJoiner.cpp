/*
 * Joins a hotspot by running the blocking Wi-Fi framework calls on a worker thread. It finds the
 * interface by name, scans for the SSID, then associates with the first match. currentNetworkName
 * makes its framework call directly on the calling thread.
 */
#include "app/network/CoreWLANHotspotJoiner.h"

#include "platform/PlatformRoot.h"
#include "platform/WiFiClient.h"
#include "runtime/Spawn.h"

namespace wyndlark {

QCoro::Task<HotspotJoining::Result>
CoreWLANHotspotJoiner::join(QString ssid, std::optional<QString> password, QString interfaceName) {
    // The framework's calls block: they run on a worker, with nothing of this object.
    auto work = runtime::offMainThread([ssid = std::move(ssid), password = std::move(password),
                                        interfaceName = std::move(interfaceName),
                                        root = platform::root()]() -> Result {
        // The platform root was fetched before the hop, so the worker uses the captured value.
        const auto wifi = platform::WiFiClient::interfaceWithName(interfaceName, root);
        if (!wifi) {
            return std::unexpected(HotspotJoinError::missingInterface(interfaceName));
        }
        const auto found = wifi->scanForNetworks(ssid);
        if (!found) {
            return std::unexpected(found.error());
        }
        if (found->empty()) {
            // An empty scan is not an error: false tells the caller to try again later.
            return false;
        }
        // The first network the scan gave, whatever its signal or band.
        if (const auto joined = wifi->associate(found->front(), password); !joined) {
            return std::unexpected(joined.error());
        }
        return true;
    });
    co_return co_await work;
}

QString CoreWLANHotspotJoiner::currentNetworkName(const QString& interfaceName) {
    const auto wifi = platform::WiFiClient::interfaceWithName(interfaceName);
    // An empty name covers both a missing interface and no current network.
    return wifi ? wifi->ssid() : QString();
}

} // namespace wyndlark
