/*
 * Decides whether a caller may reach the daemon by comparing its uid with the console user's.
 */
#include "helper/ConnectionPolicy.h"

#include "platform/ConsoleUser.h"
#include "platform/PlatformRoot.h"

namespace wyndlark::helper {

std::optional<std::uint32_t> ConnectionPolicy::currentConsoleUID() {
    const auto user = platform::ConsoleUser::current(platform::root());
    // No user, an empty name or the login window all mean there is no console owner, and then only
    // uid 0 is allowed.
    if (!user || user->name.isEmpty() || user->name == u"loginwindow") {
        return std::nullopt;
    }
    return user->uid;
}

bool ConnectionPolicy::allows(std::uint32_t callerUID, std::optional<std::uint32_t> consoleUID) {
    return callerUID == 0 || (consoleUID && *consoleUID == callerUID);
}

} // namespace wyndlark::helper
