#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace wyndlark::platform {

// The process's thermal state, as the system reports it.
enum class ThermalState { nominal = 0, fair = 1, serious = 2, critical = 3 };

// The thermal state and its change notification. State: <root>/sim/power/thermal.json, an
// object whose "state" is "nominal", "fair", "serious" or "critical".
//
// The system posts the change notification on whatever thread changed the state, never on the
// main thread by promise: observers here are called on a worker thread of the stand-in, once
// per write of the state, so that every observer has to move its work to the main thread itself.
class ProcessThermalState {
public:
    static constexpr const char* kFile = "thermal.json";
    using ObserverId = std::uint64_t;

    ProcessThermalState() = delete;

    // The current state; nominal when none is stored or it cannot be read (the system's query
    // cannot fail).
    [[nodiscard]] static ThermalState current();

    // Calls `observer` on the stand-in's worker thread after each change of the state, until it
    // is removed. Any thread.
    [[nodiscard]] static ObserverId addObserver(std::function<void()> observer);
    // Once this returns, the observer is not running and is never called again, unless it is
    // removed from inside its own call. Any thread; an unknown id is ignored.
    static void removeObserver(ObserverId id);

    // The state's name as stored ("nominal" ...), and back.
    [[nodiscard]] static QString storedName(ThermalState state);
    [[nodiscard]] static std::optional<ThermalState> fromStoredName(const QString& name);
};

} // namespace wyndlark::platform
