#pragma once

#include <array>

namespace wyndlark::ui {

// What the orb shows: resting, busy (a session starting or an update installing) or keeping the
// machine awake.
enum class OrbPhase { idle, loading, awake };

inline constexpr std::array<OrbPhase, 3> allOrbPhases{OrbPhase::idle, OrbPhase::loading,
                                                      OrbPhase::awake};

} // namespace wyndlark::ui
