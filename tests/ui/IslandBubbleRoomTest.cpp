/*
 * Checks IslandBubbleRoom, which places bubble squares to the right of a leader's pill under the
 * notch and counts how many fit before the first status item of the same row. Each test builds a
 * room from a notch geometry, the shoulder constant and a square size, then compares its numbers
 * with worked values.
 */
#include "app/ui/island/IslandBubbleRoom.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

constexpr int kStatusLevel = 25;
constexpr double kPrimaryTop = 1080;

// A 200 x 32 notch centred at x = 1000 on the primary screen, beside a compact leader's pill.
const NotchGeometry kNotch{{200, 32}, 1000, kPrimaryTop, 2000};

// Builds a status item 24 high; only its left edge, top, width and layer vary between cases.
ListedWindow item(double left, double top = 0, double width = 30, int layer = kStatusLevel) {
    return {layer, QRectF(left, top, width, 24)};
}

TEST(IslandBubbleRoomTest, SquaresSitRightOfThePillCentredOnTheMenuBar) {
    const IslandBubbleRoom room(kNotch, IslandBubbleRoom::kShoulder, 46);
    EXPECT_EQ(room.diameter(), 26);
    EXPECT_EQ(room.start(), 1158);
    // Square 0 is centred at 1148 + 23 = 1171, which is the start plus half the 26 disc. It is
    // centred vertically at 1041 + 23 = 1064, which is the top less half the 32-high bar. Square 1
    // lies 32 further right.
    EXPECT_EQ(room.square(0), QRect(1148, 1041, 46, 46));
    EXPECT_EQ(room.square(1), QRect(1180, 1041, 46, 46));

    // A low notch still has a menu bar 24 high.
    const IslandBubbleRoom low({{200, 18}, 1000, kPrimaryTop, 2000}, IslandBubbleRoom::kShoulder,
                               0);
    EXPECT_EQ(low.diameter(), 18);
    EXPECT_EQ(low.square(0).size(), QSize(38, 38));
    // Half a point rounds away from zero: a bar 32.5 high gives a disc of 27.
    const IslandBubbleRoom odd({{200, 32.5}, 1000, kPrimaryTop, 2000}, IslandBubbleRoom::kShoulder,
                               0);
    EXPECT_EQ(odd.diameter(), 27);
}

TEST(IslandBubbleRoomTest, CapacityCountsTheSlotsBeforeTheFirstItemOfThisRow) {
    struct Case {
        const char* name;
        NotchGeometry geometry;
        std::vector<ListedWindow> windows;
        int capacity;
    };
    NotchGeometry noNotch = kNotch;
    noNotch.size = {0, 24};
    // A secondary screen above the primary's right: its row lies 1080 - 1500 = -420 down.
    NotchGeometry wide = kNotch;
    wide.right = 1e301;
    NotchGeometry secondary = kNotch;
    secondary.top = 1500;
    // Slots run 32 apart from 1158, so a third slot would end at 1248, past an item at 1240, and
    // two fit. Items count from 1152 when their top is within 1.5 of the row, on this layer, wider
    // than a sliver and left of the screen's edge.
    const std::vector<Case> cases = {
        {"first item at 1240", kNotch, {item(1300), item(1240)}, 2},
        {"first item at 1170", kNotch, {item(1170)}, 0},
        {"no item right of the pill", kNotch, {}, 3},
        {"too far to count in whole slots", wide, {item(1e300)}, 3},
        {"just inside the gap before the pill's start", kNotch, {item(1152)}, 0},
        {"left of the pill", kNotch, {item(1151)}, 3},
        {"another layer", kNotch, {item(1170, 0, 30, 0)}, 3},
        {"a sliver", kNotch, {item(1170, 0, 1)}, 3},
        {"another row", kNotch, {item(1170, 2)}, 3},
        {"within the row's tolerance", kNotch, {item(1170, 1.5)}, 0},
        {"at the screen's right edge", kNotch, {item(2000)}, 3},
        {"no readable bounds", kNotch, {ListedWindow{kStatusLevel, std::nullopt}}, 3},
        {"on a secondary screen's row", secondary, {item(1240, -420)}, 2},
        {"no notch", noNotch, {}, 0},
    };
    for (const Case& c : cases) {
        const IslandBubbleRoom room(c.geometry, IslandBubbleRoom::kShoulder, 46);
        EXPECT_EQ(room.capacity(c.windows, kStatusLevel, kPrimaryTop), c.capacity) << c.name;
    }
}

} // namespace
} // namespace wyndlark::ui
