/*
 * Arranges items left to right in rows that wrap at the available width. All placement comes from
 * FlowRows::compute, which is fed one size per item in the same order as m_items. sizeHint lays
 * everything out on a single unbounded row. heightForWidth and setGeometry wrap at the given inner
 * width. The layout owns its items and deletes them in the destructor.
 */
#include "app/ui/components/FlowLayout.h"

#include "app/ui/components/FlowRows.h"

#include <cmath>

namespace wyndlark::ui {

FlowLayout::FlowLayout(double spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt removes each item from the list before it is deleted, so the loop ends when the list
    // is empty.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

std::vector<QSizeF> FlowLayout::itemSizes() const {
    std::vector<QSizeF> sizes;
    for (const QLayoutItem* item : m_items) {
        // A hidden widget takes no place.
        sizes.push_back(item->isEmpty() ? QSizeF() : QSizeF(item->sizeHint()));
    }
    return sizes;
}

QSize FlowLayout::margined(QSizeF size) const {
    const QMargins margins = contentsMargins();
    // Fractional sizes are rounded up before the margins are added, so no content is clipped.
    return QSize(static_cast<int>(std::ceil(size.width())) + margins.left() + margins.right(),
                 static_cast<int>(std::ceil(size.height())) + margins.top() + margins.bottom());
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const double inner = width - margins.left() - margins.right();
    return margined(FlowRows::compute(itemSizes(), inner, m_spacing).size).height();
}

QSize FlowLayout::sizeHint() const {
    return margined(FlowRows::compute(itemSizes(), FlowRows::kUnbounded, m_spacing).size);
}

QSize FlowLayout::minimumSize() const {
    // Narrow enough for the widest item on a row of its own.
    QSizeF widest;
    for (const QSizeF& size : itemSizes()) {
        widest = widest.expandedTo(QSizeF(size.width(), 0));
    }
    // Only the width is constrained; the height stays 0 plus the margins.
    return margined(widest);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const std::vector<QSizeF> sizes = itemSizes();
    const FlowRows rows = FlowRows::compute(sizes, inner.width(), m_spacing);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QPointF at = rows.positions[static_cast<std::size_t>(i)];
        // Each item gets its own size hint, not the empty size computed for hidden items, at the
        // computed offset within the inner rectangle.
        m_items[i]->setGeometry(QRect(QPoint(inner.x() + static_cast<int>(std::lround(at.x())),
                                             inner.y() + static_cast<int>(std::lround(at.y()))),
                                      m_items[i]->sizeHint()));
    }
}

} // namespace wyndlark::ui
