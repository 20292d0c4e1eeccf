#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark::platform {

// A failed call of the Wi-Fi framework, by its error code in the framework's error domain.
struct WiFiError {
    static constexpr std::int64_t kInvalidParameter = -3900;
    static constexpr std::int64_t kUnknown = -3902;
    static constexpr std::int64_t kNetworkNotFound = -3930;
    static constexpr std::int64_t kAuthenticationFailed = -3924;
    static constexpr std::int64_t kPowerOff = -3931;

    std::int64_t code = kUnknown;

    // As the system describes it: "The operation couldn’t be completed.
    // (com.apple.coreWLAN.error error -3924.)".
    [[nodiscard]] QString description() const;

    friend bool operator==(const WiFiError&, const WiFiError&) = default;
};

} // namespace wyndlark::platform
