#pragma once

#include "app/network/HotspotJoinError.h"
#include "platform/WiFiError.h"
#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark {

// A power cycle whose wait was cancelled: Wi-Fi was turned back on first.
struct WiFiCycleCancelled {
    [[nodiscard]] QString description() const;
    friend bool operator==(const WiFiCycleCancelled&, const WiFiCycleCancelled&) = default;
};

// Why a hotspot join or a Wi-Fi power cycle failed: the interface is missing, the Wi-Fi framework
// refused a call, or the power cycle was cancelled.
class WiFiFailure
    : public runtime::OneOf<HotspotJoinError, platform::WiFiError, WiFiCycleCancelled> {
public:
    using OneOf::OneOf;
};

} // namespace wyndlark
