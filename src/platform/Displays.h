#pragma once

#include <cstdint>
#include <vector>

namespace wyndlark::platform {

// The display calls of the graphics framework, on the simulated machine's displays. When the
// displays' state cannot be read there is no main display (0), the listing fails and no display
// is built in or asleep. Any thread.
class Displays {
public:
    Displays() = delete;

    static constexpr std::int32_t kSuccess = 0;

    [[nodiscard]] static std::uint32_t mainDisplayID();
    // Up to `maxDisplays` online displays into `displays`; 0 or the error of a failed listing.
    [[nodiscard]] static std::int32_t onlineDisplayList(std::uint32_t maxDisplays,
                                                        std::vector<std::uint32_t>& displays);
    [[nodiscard]] static bool isBuiltin(std::uint32_t display);
    [[nodiscard]] static bool isAsleep(std::uint32_t display);
};

// The power-management side of the displays: the display wrangler's idle request and the
// declaration of user activity. Any thread.
class DisplayWrangler {
public:
    DisplayWrangler() = delete;

    // Whether the registry has the entry "IOService:/IOResources/IODisplayWrangler"; not when the
    // displays' state cannot be read.
    [[nodiscard]] static bool exists();
    // Sets the wrangler's "IORequestIdle" property to true: every display goes to sleep. Gives 0
    // or the failure's result.
    [[nodiscard]] static std::int32_t requestIdle();
    // Declares local user activity under the assertion `name`: every display wakes. Gives 0 or
    // the failure's result.
    [[nodiscard]] static std::int32_t declareUserActivity(const char* name);
};

} // namespace wyndlark::platform
