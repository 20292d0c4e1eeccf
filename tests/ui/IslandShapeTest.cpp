/*
 * Checks how IslandShape keeps its shoulder and bottom-corner radius inside a rectangle and how
 * its outline path fills that rectangle. It also checks that IslandModel emits each change signal
 * only when the stored value really differs.
 */
#include "app/ui/island/IslandShape.h"
#include "app/ui/island/IslandModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

TEST(IslandShapeTest, ClampsShoulderAndCornersToTheRectangle) {
    struct Case {
        const char* name;
        IslandShape shape;
        QSizeF size;
        double s, r;
    };
    // Worked clamps: a 30-high rectangle leaves 30 − 14 = 16 below the shoulder for the corner, a
    // 24-high one leaves 24 − 10 = 14, and a 10-high one gets a shoulder of 5 that leaves 5 for
    // the corner.
    const std::vector<Case> cases = {
        {"closed over a 200 x 32 notch", {6, 10}, {212, 32}, 6, 10},
        {"corner clamped by the height below the shoulder", {14, 30}, {100, 30}, 14, 16},
        {"both clamped by a small rectangle", {14, 30}, {40, 10}, 5, 5},
        {"no width", {14, 30}, {0, 32}, 0, 0},
        // Halfway through a morph from (6, 10) to (14, 30) over the closed size.
        {"an intermediate pair", {10, 20}, {212, 32}, 10, 20},
        {"an intermediate pair on a short rectangle", {10, 20}, {212, 24}, 10, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shape.effectiveShoulder(c.size), c.s) << c.name;
        EXPECT_EQ(c.shape.effectiveBottomRadius(c.size), c.r) << c.name;
    }
}

TEST(IslandShapeTest, OutlineSpansTheTopAndInsetsTheBodyByTheShoulder) {
    const IslandShape closed{6, 10};
    const QPainterPath path = closed.path(QRectF(100, 0, 212, 32));
    // The bounding box is the whole rectangle, so the outline reaches its outer edges at the top
    // even though the body is inset.
    EXPECT_EQ(path.boundingRect(), QRectF(100, 0, 212, 32));
    // The body below the shoulders is the notch's 200 points, not the rectangle's 212.
    EXPECT_TRUE(path.contains(QPointF(107, 20)));
    // With a shoulder of 6 the body runs from x = 106 to 306, so 105 and 307 fall outside it and
    // 107 and 305 inside.
    EXPECT_FALSE(path.contains(QPointF(105, 20)));
    EXPECT_FALSE(path.contains(QPointF(307, 20)));
    EXPECT_TRUE(path.contains(QPointF(305, 20)));
    // The rounded corner leaves the very corner of the body empty.
    EXPECT_FALSE(path.contains(QPointF(106.5, 31.5)));
    const IslandShape large{14, 30};
    // A zero-width rectangle gives an empty outline, even with the large shoulder and radius.
    EXPECT_TRUE(large.path(QRectF(0, 0, 0, 32)).boundingRect().isEmpty());
}

TEST(IslandModelTest, NotifiesOnlyWhenAFieldChanges) {
    IslandModel model;
    EXPECT_EQ(model.mode(), IslandModel::Mode::closed);
    EXPECT_EQ(model.notch(), QSizeF(0, 24));
    EXPECT_EQ(model.panelHeight(), 560);

    QSignalSpy notch(&model, &IslandModel::notchChanged);
    QSignalSpy height(&model, &IslandModel::panelHeightChanged);
    QSignalSpy mode(&model, &IslandModel::modeChanged);
    QSignalSpy pointer(&model, &IslandModel::pointerInsideChanged);
    QSignalSpy compact(&model, &IslandModel::compactChanged);
    model.setNotch({200, 32});
    model.setNotch({200, 32});
    // A difference of a millionth of a point still counts as a new notch, so this call is the
    // second notification.
    model.setNotch({200, 32.000001});
    // 560 is the default panel height and false the default pointer state, so this call and the
    // pointer call emit nothing.
    model.setPanelHeight(560);
    model.setMode(IslandModel::Mode::peek);
    model.setMode(IslandModel::Mode::peek);
    model.setPointerInside(false);
    model.setCompact(true);
    model.setCompact(true);
    EXPECT_EQ(notch.count(), 2);
    EXPECT_EQ(height.count(), 0);
    EXPECT_EQ(mode.count(), 1);
    EXPECT_EQ(pointer.count(), 0);
    EXPECT_EQ(compact.count(), 1);
}

} // namespace
} // namespace wyndlark::ui
