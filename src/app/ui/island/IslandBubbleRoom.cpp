/*
 * Lays out a row of square bubble slots to the right of the notch's pill and counts how many fit
 * before the first status item in the menu bar row. The constructor fixes the bar height, the
 * bubble diameter and the x at which slot 0 starts. square and capacity both step by one diameter
 * plus one gap.
 */
#include "app/ui/island/IslandBubbleRoom.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace wyndlark::ui {

namespace {

// The menu bar is never thinner than this, notch or not.
constexpr double kMinimumBarHeight = 24;
constexpr double kGap = 6;
constexpr double kShadowMargin = 10;

} // namespace

// Example: a notch 32 high gives a bar height of 32 and a diameter of round(26) = 26, so slots are
// 32 apart.
IslandBubbleRoom::IslandBubbleRoom(const NotchGeometry& geometry, double shoulder,
                                   double pillTrailing)
    : m_geometry(geometry)
    , m_barHeight(std::max(geometry.size.height(), kMinimumBarHeight))
    , m_diameter(std::round(m_barHeight - kGap))
    , m_start(geometry.centerX + geometry.size.width() / 2 + shoulder + pillTrailing + kGap) {}

QRect IslandBubbleRoom::square(int slot) const {
    const double side = m_diameter + 2 * kShadowMargin;
    const double x = m_start + slot * (m_diameter + kGap) - kShadowMargin;
    // The square's centre lies half a bar height above geometry.top, and kShadowMargin is added on
    // every side to make room for the shadow.
    const double y = m_geometry.top - m_barHeight / 2 - side / 2;
    // The side is truncated while x and y are rounded.
    const auto whole = static_cast<int>(side);
    return {static_cast<int>(std::round(x)), static_cast<int>(std::round(y)), whole, whole};
}

int IslandBubbleRoom::capacity(std::span<const ListedWindow> windows, int statusLevel,
                               double primaryTop) const {
    // A notch of zero or negative width leaves no room for any slot.
    if (m_geometry.size.width() <= 0) {
        return 0;
    }
    const double rowTop = primaryTop - m_geometry.top;
    std::optional<double> firstItem;
    for (const ListedWindow& window : windows) {
        if (window.layer != statusLevel || !window.bounds) {
            continue;
        }
        const QRectF& bounds = *window.bounds;
        // A window does not count if it is a point wide or less, 2 or more off the row, left of
        // the first slot's start less one gap, or at or past the right edge.
        if (bounds.width() <= 1 || std::fabs(bounds.top() - rowTop) >= 2 ||
            bounds.left() < m_start - kGap || bounds.left() >= m_geometry.right) {
            continue;
        }
        firstItem = std::min(bounds.left(), firstItem.value_or(bounds.left()));
    }
    if (!firstItem) {
        // With no item in the way, the room allows kMaxSlots.
        return kMaxSlots;
    }
    // Clamped before converting: a far-off item would not fit an int.
    const double fitting = std::floor((*firstItem - m_start) / (m_diameter + kGap));
    return static_cast<int>(std::clamp(fitting, 0.0, static_cast<double>(kMaxSlots)));
}

} // namespace wyndlark::ui
