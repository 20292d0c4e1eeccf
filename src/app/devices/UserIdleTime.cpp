/*
 * Reports user idle time by asking the platform's event source state.
 */
#include "app/devices/UserIdleTime.h"

#include "platform/EventSourceState.h"

namespace wyndlark {

// Forwards `now` unchanged and returns the platform's answer as it comes.
runtime::Seconds userIdleSeconds(runtime::WallTime now) {
    return platform::EventSourceState::secondsSinceLastEvent(now);
}

} // namespace wyndlark
