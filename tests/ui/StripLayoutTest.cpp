/*
 * Checks how StripContent::from turns a MenuBarModel's phase and pending countdown, a session flag
 * and the manager's countdown into the strip's text and flags. It also checks how
 * StripLayout::make turns that content and measured text widths into a width, a mark rect and
 * optional countdown, ring and box geometry. The first table runs both steps in turn, so the
 * layout's optional parts are checked against the content flags that produced them.
 */
#include "app/ui/strip/StripLayout.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

// The bar height in points; every layout here is made at 24, so the 20 pt mark sits 2 pt from top
// and bottom.
constexpr double kBar = 24;

// Text priority: a pending countdown wins over the manager's, the manager's wins over the
// placeholder, and the placeholder appears only in PhaseStarting when no text is given.
TEST(StripLayoutTest, TheCountdownShowsThePendingTextThenTheManagersThenStarting) {
    struct Case {
        const char* name;
        MenuBarPhase phase;
        bool active;
        OptionalText pending;
        QString managerCountdown;
        QString text;
        bool countdown;
        bool ring;
        bool awake;
    };
    // Running without an active session shows nothing and is not awake; entering with a session
    // keeps the text and the awake mark but shows neither countdown nor ring.
    const std::vector<Case> cases = {
        {"pending over the manager's", PhaseRunning{}, true, QString("1:30:00"), "0:10", "1:30:00",
         true, true, true},
        {"the manager's", PhaseRunning{}, true, std::nullopt, "0:10", "0:10", true, true, true},
        {"starting without a projection", PhaseStarting{}, false, std::nullopt, "",
         QStringLiteral("Starting\u2026"), true, false, true},
        {"running with nothing to show", PhaseRunning{}, true, std::nullopt, "", "", true, true,
         true},
        {"running before the session is there", PhaseRunning{}, false, std::nullopt, "", "", false,
         false, false},
        {"idle", PhaseIdle{}, false, std::nullopt, "", "", false, false, false},
        {"entering with a session", PhaseEntering{EntryMode::extend}, true, std::nullopt, "0:10",
         "0:10", false, false, true},
    };
    for (const auto& c : cases) {
        MenuBarModel model;
        model.setPhase(c.phase);
        model.setPendingCountdown(c.pending);
        const auto content = StripContent::from(model, c.active, c.managerCountdown);
        EXPECT_EQ(content.countdownText, c.text) << c.name;
        EXPECT_EQ(content.showsCountdown, c.countdown) << c.name;
        EXPECT_EQ(content.showsRing, c.ring) << c.name;
        EXPECT_EQ(content.markAwake, c.awake) << c.name;
        // Empty text widths are enough here, since only whether the countdown and ring exist is
        // checked, not their size.
        const auto layout = StripLayout::make(content, {}, false, kBar);
        EXPECT_EQ(layout.countdown.has_value(), c.countdown) << c.name;
        EXPECT_EQ(layout.ring.has_value(), c.ring) << c.name;
    }
}

TEST(StripLayoutTest, HiddenBoxesKeepTheirRoomAndFoldUnderTheDaysBox) {
    // Text widths 30, 36 and 45 give boxes 50, 56 and 65 wide once 20 of padding is added; the
    // error and countdown widths are zero because neither is shown.
    const StripTextWidths widths{{30, 36, 45}, 0, 0};
    // Staging shrinks hidden boxes to 0.55 in place; folding shrinks them to 0.6 and slides each
    // under the days box, the hours box by 50 + 7 = 57; reduced motion leaves every box at full
    // scale and unmoved, so only opacity hides it.
    struct Case {
        const char* name;
        int visible;
        bool collapsing;
        bool reduceMotion;
        std::array<double, 3> scales;
        std::array<double, 3> slides;
    };
    // Days 50 wide, hours 56: the minutes box travels 50 + 56 + 2 × 7.
    const std::vector<Case> cases = {
        {"all shown", 3, false, false, {1, 1, 1}, {0, 0, 0}},
        {"staging, one shown", 1, false, false, {1, 0.55, 0.55}, {0, 0, 0}},
        {"staging, reduced", 1, false, true, {1, 1, 1}, {0, 0, 0}},
        {"folding", 1, true, false, {1, 0.6, 0.6}, {0, 57, 120}},
        {"folded", 0, true, false, {0.6, 0.6, 0.6}, {0, 57, 120}},
        {"folding, reduced", 0, true, true, {1, 1, 1}, {0, 0, 0}},
    };
    StripContent shown;
    shown.slotsPresent = true;
    shown.visiblePills = 3;
    // The reference width with all three boxes shown; every case must match it, so hiding or
    // folding boxes never changes the strip's width.
    const double fullWidth = StripLayout::make(shown, widths, false, kBar).width;
    for (const auto& c : cases) {
        StripContent content = shown;
        content.visiblePills = c.visible;
        content.pillsCollapsing = c.collapsing;
        const auto layout = StripLayout::make(content, widths, c.reduceMotion, kBar);
        EXPECT_EQ(layout.width, fullWidth) << c.name;
        ASSERT_TRUE(layout.boxes) << c.name;
        for (int i = 0; i < 3; ++i) {
            const auto& box = (*layout.boxes)[i];
            // Hidden boxes are transparent and left out of accessibility but keep their rect;
            // opacity is compared exactly with 1 or 0.
            EXPECT_EQ(box.opacity, i < c.visible ? 1 : 0) << c.name << i;
            EXPECT_EQ(box.accessible, i < c.visible) << c.name << i;
            EXPECT_DOUBLE_EQ(box.scale, c.scales[i]) << c.name << i;
            EXPECT_DOUBLE_EQ(box.slide, c.slides[i]) << c.name << i;
            // Stacking falls 10, 9, 8 from the first box, so the days box draws above the boxes
            // folding under it.
            EXPECT_EQ(box.stacking, 10 - i) << c.name;
            // Each box's anchor lies on its own left edge, whatever its scale or slide.
            EXPECT_EQ(box.anchor.x(), box.rect.left()) << c.name;
        }
    }
}

TEST(StripLayoutTest, TheStripMeasuresItsPartsWithTheirPadding) {
    // Boxes 30, 36 and 4 wide, error text 70, countdown text 52; the 4 pads to 24 and is raised to
    // the 28 minimum.
    const StripTextWidths widths{{30, 36, 4}, 70, 52};
    StripContent boxes;
    boxes.slotsPresent = true;
    StripContent withError = boxes;
    withError.showsError = true;
    StripContent countdown;
    countdown.showsCountdown = true;
    StripContent ring = countdown;
    ring.showsRing = true;
    // 6 in, the 34 pt mark, then each part 7 apart; a box at least 28 wide.
    const std::vector<std::pair<StripContent, double>> rows = {
        {StripContent{}, 6 + 34 + 6},
        {boxes, 6 + 34 + 7 + 50 + 7 + 56 + 7 + 28 + 8},
        {withError, 6 + 34 + 7 + 50 + 7 + 56 + 7 + 28 + 7 + 12 + 4 + 70 + 8},
        {countdown, 6 + 34 + 7 + 53 + 6},
        {ring, 6 + 34 + 7 + 53 + 7 + 20 + 6},
    };
    // The empty strip is 6 + 34 + 6 = 46, the mark alone. With boxes the strip ends in 8 instead
    // of 6. The error adds a 12 pt item and a 4 pt gap before its 70 pt text, and the ring adds 7
    // + 20.
    for (const auto& [content, width] : rows) {
        const auto layout = StripLayout::make(content, widths, false, kBar);
        EXPECT_DOUBLE_EQ(layout.width, width);
        EXPECT_EQ(layout.height, kBar);
        // The mark is always 34 × 20 at x 6, centred in the 24 pt bar: (24 − 20) / 2 = 2.
        EXPECT_EQ(layout.mark.rect, QRectF(6, 2, 34, 20));
    }
}

} // namespace
} // namespace wyndlark::ui
