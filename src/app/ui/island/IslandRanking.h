#pragma once

#include "app/ui/island/IslandActivity.h"
#include "app/ui/island/IslandRole.h"

#include <optional>
#include <span>
#include <vector>

namespace wyndlark::ui {

// Who leads the notch and where the followers' bubbles go: pure functions of the activities, so
// that every peer computing them from the same announcements agrees.
class IslandRanking {
public:
    // Higher priority first, then the later start, then the smaller key as text (for one bundle
    // pid 10 leads pid 9). Equal keys outrank neither way.
    [[nodiscard]] static bool outranks(const IslandActivity& a, const IslandActivity& b);
    // The alive activities, the first of each key, in ranking order (stable).
    [[nodiscard]] static std::vector<IslandActivity> ranked(std::span<const IslandActivity> list);
    [[nodiscard]] static IslandRole role(const IslandActivity& me,
                                         std::span<const IslandActivity> among);
    // 0 to 2 for the second to fourth place; none for the leader, later places or when not alive.
    [[nodiscard]] static std::optional<int> bubbleSlot(const IslandActivity& me,
                                                       std::span<const IslandActivity> among);

    // How many followers get a bubble.
    static constexpr int kBubbleSlots = 3;
};

} // namespace wyndlark::ui
