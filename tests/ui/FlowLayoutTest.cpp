/*
 * Checks FlowRows::compute, which places items left to right with a fixed spacing and wraps them
 * into rows, and FlowLayout, which applies the same placement to widgets at their size hints.
 * FlowLayout also reports a height for a given width. Fixed is a widget whose size hint is exactly
 * the size it is given, so the expected geometry can be worked out by hand.
 */
#include "app/ui/components/FlowLayout.h"
#include "app/ui/components/FlowRows.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// With spacing 8, the "one past the width" case has 40 + 8 + 53 = 101, which is over 100, so the
// second item wraps. The second row starts at y = 10 + 8 = 18, where 10 is the first row's tallest
// item. That row is 53 + 8 + 20 = 81 wide, and the total height is 18 + 30 = 48. An item only
// wraps when its row already holds something.
TEST(FlowRowsTest, ItemsWrapOnlyWhenARowHoldsSomethingAndTheyWouldPassTheWidth) {
    struct Case {
        const char* name;
        std::vector<QSizeF> items;
        double width;
        std::vector<QPointF> positions;
        QSizeF size;
    };
    const double unbounded = FlowRows::kUnbounded;
    const std::vector<Case> cases = {
        {"empty", {}, 100, {}, {0, 0}},
        {"unbounded: one row",
         {{40, 10}, {50, 20}, {60, 15}},
         unbounded,
         {{0, 0}, {48, 0}, {106, 0}},
         {166, 20}},
        {"an exact fit stays in its row", {{40, 10}, {52, 10}}, 100, {{0, 0}, {48, 0}}, {100, 10}},
        {"one past the width wraps; rows are as tall as their tallest, spacing apart",
         {{40, 10}, {53, 30}, {20, 12}},
         100,
         {{0, 0}, {0, 18}, {61, 18}},
         {81, 48}},
        {"an over-wide item gets a row of its own and widens the flow",
         {{30, 10}, {150, 20}, {30, 10}},
         100,
         {{0, 0}, {0, 18}, {0, 46}},
         {150, 56}},
        {"an over-wide first item does not wrap", {{150, 20}}, 100, {{0, 0}}, {150, 20}},
    };
    for (const auto& c : cases) {
        const FlowRows rows = FlowRows::compute(c.items, c.width, 8);
        EXPECT_EQ(rows.positions, c.positions) << c.name;
        EXPECT_EQ(rows.size, c.size) << c.name;
    }
}

// A widget that reports a fixed size hint, so the layout's placement does not depend on the
// platform's style.
class Fixed final : public QWidget {
public:
    Fixed(QSize size, QWidget* parent)
        : QWidget(parent)
        , m_size(size) {}
    [[nodiscard]] QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// The hints laid out unbounded give 40 + 8 + 52 + 8 + 30 = 138 wide and 20 tall. At width 100 the
// first two items fill the row exactly (40 + 8 + 52), and the 30-wide item wraps, giving 20 + 8 +
// 10. The minimum width is that of the widest item, 52.
TEST(FlowLayoutTest, ItsHeightFollowsItsWidthAndItPlacesItemsAtTheirSizeHints) {
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    std::vector<Fixed*> items;
    for (const QSize size : {QSize(40, 10), QSize(52, 20), QSize(30, 10)}) {
        items.push_back(new Fixed(size, &host));
        flow->addWidget(items.back());
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->sizeHint(), QSize(138, 20)) << "unbounded: one row";
    EXPECT_EQ(flow->heightForWidth(100), 20 + 8 + 10);
    EXPECT_EQ(flow->minimumSize().width(), 52);

    // A height far from the rows' own is ignored.
    flow->setGeometry(QRect(5, 7, 100, 500));
    // Positions are offset by the rectangle's origin (5, 7), and the 500 height given is not used.
    // The third item lands at y = 7 + 20 + 8 = 35.
    EXPECT_EQ(items[0]->geometry(), QRect(5, 7, 40, 10));
    EXPECT_EQ(items[1]->geometry(), QRect(53, 7, 52, 20)) << "ends on the width exactly: stays";
    EXPECT_EQ(items[2]->geometry(), QRect(5, 35, 30, 10));
}

} // namespace
} // namespace wyndlark::ui
