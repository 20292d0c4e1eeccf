/*
 * Places items left to right at their own sizes, wrapping each new row below the previous row's
 * tallest item.
 */
#include "app/ui/components/FlowRows.h"

#include <algorithm>

namespace wyndlark::ui {

FlowRows FlowRows::compute(const std::vector<QSizeF>& items, double width, double spacing) {
    FlowRows rows;
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    double widest = 0;
    for (const QSizeF& item : items) {
        // Width 100, spacing 8, widths 60 then 50: the second would end at 68 + 50 = 118, so it
        // wraps.
        if (x > 0 && x + item.width() > width) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        rows.positions.emplace_back(x, y);
        x += item.width() + spacing;
        widest = std::max(widest, x - spacing);
        rowHeight = std::max(rowHeight, item.height());
    }
    rows.size = QSizeF(widest, y + rowHeight);
    return rows;
}

} // namespace wyndlark::ui
