#pragma once

#include "app/devices/DisplayDimming.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace wyndlark {

// The live DisplayDimming: the built-in display's brightness through the private DisplayServices
// library, its sleep through the display wrangler and its wake through a user-activity
// declaration. The library is resolved once, at the first use that needs it, and only on a macOS
// version it was measured on; the outcome (the functions, or why not) is kept for the life of the
// object and a refusal is logged once. Safe to share between threads.
class DisplayServicesDimmer final : public DisplayDimming {
public:
    // `osMajorVersion`: the major version of the running system. Opens nothing.
    explicit DisplayServicesDimmer(int osMajorVersion);

    [[nodiscard]] std::expected<float, DisplayPowerError> readBrightness() override;
    [[nodiscard]] std::expected<void, DisplayPowerError> setBrightness(float level) override;
    [[nodiscard]] std::expected<void, DisplayPowerError> requestSleep() override;
    void wake() override;
    [[nodiscard]] bool isAsleep() override;
    [[nodiscard]] std::optional<QString> refusal() override;

private:
    using GetBrightness = std::int32_t (*)(std::uint32_t, float*);
    using SetBrightness = std::int32_t (*)(std::uint32_t, float);
    using CanChangeBrightness = bool (*)(std::uint32_t);

    struct Symbols {
        GetBrightness get = nullptr;
        SetBrightness set = nullptr;
        CanChangeBrightness canChange = nullptr;
    };
    using Resolution = std::expected<Symbols, DisplayPowerError>;

    [[nodiscard]] static Resolution resolve(int osMajorVersion);
    [[nodiscard]] Resolution symbols();
    // The built-in display's id, looked up afresh at every use.
    [[nodiscard]] static std::uint32_t builtInDisplay();
    [[nodiscard]] static std::expected<std::uint32_t, DisplayPowerError>
    changeableDisplay(const Symbols& symbols);

    const int m_osMajorVersion;
    std::mutex m_lock;
    std::optional<Resolution> m_resolved; // guarded by m_lock
};

} // namespace wyndlark
