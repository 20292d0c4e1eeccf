#pragma once

#include <QPointF>
#include <QSizeF>
#include <limits>
#include <vector>

namespace wyndlark::ui {

// Where a flow puts its items: left to right, top-aligned, wrapping into rows of the given
// width. Pure; any thread.
struct FlowRows {
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();

    std::vector<QPointF> positions; // the top-left corner of each item, in order
    QSizeF size;                    // the widest row by the rows' total height

    // An item wraps only when its row holds something already and it would pass `width`: one that
    // ends exactly on the width stays, and the first item of a row stays however wide it is (the
    // flow is then wider than asked).
    [[nodiscard]] static FlowRows compute(const std::vector<QSizeF>& items, double width,
                                          double spacing);
};

} // namespace wyndlark::ui
