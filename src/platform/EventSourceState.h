#pragma once

#include "runtime/Clock.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark::platform {

// The input event source of the simulated machine: when the user last touched a key, the
// trackpad or the mouse, kept in <root>/sim/input/input.json as a time on the wall clock. A
// machine that never wrote it has a user at it now.
class EventSourceState {
public:
    EventSourceState() = delete;

    static constexpr const char* kConcern = "input";
    static constexpr const char* kDocument = "input.json";

    // Seconds since the last event of any input type, never negative. `root` is the platform root
    // (platform::root() by default); `now` the current wall time. The system's query cannot fail:
    // while the state cannot be read the user counts as present (0), so that nothing is done for
    // an absence nobody saw.
    [[nodiscard]] static runtime::Seconds secondsSinceLastEvent(runtime::WallTime now,
                                                                const QString& root = {});
    // The last event's time as stored; absent when the user is at the machine now. Fails with a
    // text for people when the state cannot be read.
    [[nodiscard]] static std::expected<std::optional<runtime::WallTime>, QString>
    lastEventAt(const QString& root);
};

} // namespace wyndlark::platform
