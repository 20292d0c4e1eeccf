#pragma once

#include "app/ui/island/ListedWindow.h"
#include "app/ui/island/NotchGeometry.h"

#include <QRect>
#include <span>

namespace wyndlark::ui {

// Where a follower's bubble sits right of the leader's pill, and how many fit before the first
// menu-bar item of that screen. Pure geometry in global screen coordinates.
class IslandBubbleRoom {
public:
    // The bubbles' shoulder beside the pill.
    static constexpr double kShoulder = 6;
    static constexpr int kMaxSlots = 3;

    IslandBubbleRoom(const NotchGeometry& geometry, double shoulder, double pillTrailing);

    // The disc: the menu-bar height less 6, to whole points.
    [[nodiscard]] double diameter() const { return m_diameter; }
    // Where slot 0's disc begins.
    [[nodiscard]] double start() const { return m_start; }
    // The bubble's window for a slot: the disc with a 10-point margin for its shadow, centred
    // on the menu bar, in whole points.
    [[nodiscard]] QRect square(int slot) const;
    // How many slots fit before the first status-level window right of the pill on this screen
    // (3 with none, 0 without a notch). `primaryTop` is the primary screen's top edge.
    [[nodiscard]] int capacity(std::span<const ListedWindow> windows, int statusLevel,
                               double primaryTop) const;

private:
    NotchGeometry m_geometry;
    double m_barHeight;
    double m_diameter;
    double m_start;
};

} // namespace wyndlark::ui
