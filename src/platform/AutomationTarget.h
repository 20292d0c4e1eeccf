#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace wyndlark::platform {

// The parts of Apple events and the workspace that the Automation permission check needs, answered
// by the simulated machine's applications (only Messages, "com.apple.MobileSMS", is simulated).
// While the state of Messages cannot be read, it is not found: no permission (-600), no location,
// no launch.
class AutomationTarget {
public:
    static constexpr std::int32_t kNoError = 0;
    static constexpr std::int32_t kProcessNotFound = -600;
    static constexpr std::int32_t kNotPermitted = -1743;
    static constexpr std::int32_t kWouldRequireConsent = -1744;
    static constexpr std::int32_t kNoSuchApplication = -10814;

    AutomationTarget() = delete;

    // Whether the running application may send Apple events (any class, any ID) to the
    // application with `bundleId`. With `ask`, an undetermined answer is asked of the user (the
    // machine's scripted answer) and kept.
    [[nodiscard]] static std::int32_t determinePermission(const QString& bundleId, bool ask);
    // Where the application with `bundleId` is installed; absent when it is not.
    [[nodiscard]] static std::optional<QString> applicationLocation(const QString& bundleId);
    // Launches the application hidden and without activating it; blocks for the launch and gives
    // whether it runs afterwards. Blocking: never on the main thread.
    [[nodiscard]] static bool openHidden(const QString& bundleId);
};

} // namespace wyndlark::platform
