#include "app/ui/settings/network/NetworkProbes.h"

#include "app/network/KnownWiFiPassword.h"
#include "app/shell/wifi/WiFiCost.h"
#include "platform/LocationManager.h"
#include "platform/PlatformRoot.h"

namespace wyndlark::ui {

NetworkProbes NetworkProbes::live() {
    return NetworkProbes{
        &runtime::Clock::live(),
        [] { return WiFiCost::isMetered(); },
        // The root is taken here, on the main thread; the worker only reads the machine's file.
        [root = platform::root()] {
            return platform::LocationManager::locationServicesEnabled(root);
        },
        [](QString ssid) { return KnownWiFiPassword::read(std::move(ssid)); },
    };
}

} // namespace wyndlark::ui
