#pragma once

#include <cstdint>
#include <optional>

namespace wyndlark::helper {

// Who may call the daemon: root, or the user who owns the console.
struct ConnectionPolicy {
    // The console user's id; absent when the store names nobody or shows the login window.
    [[nodiscard]] static std::optional<std::uint32_t> currentConsoleUID();
    [[nodiscard]] static bool allows(std::uint32_t callerUID,
                                     std::optional<std::uint32_t> consoleUID);
};

} // namespace wyndlark::helper
