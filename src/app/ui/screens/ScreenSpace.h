#pragma once

#include <QPointF>
#include <QRectF>

namespace wyndlark::ui {

// The one conversion between Qt's global coordinates (origin at the top left of the virtual
// desktop, y down) and the global coordinates every geometry rule of the views is written in:
// origin at the bottom left of the primary screen, y up. Pure.
class ScreenSpace {
public:
    ScreenSpace() = default;
    // `primary` is the primary screen's geometry in Qt's coordinates.
    explicit ScreenSpace(const QRectF& primary)
        : m_primary(primary) {}

    [[nodiscard]] QRectF fromQt(const QRectF& rect) const;
    [[nodiscard]] QRectF toQt(const QRectF& rect) const;
    // A point in either direction: the same flip, with no extent.
    [[nodiscard]] QPointF fromQt(const QPointF& point) const;
    [[nodiscard]] QPointF toQt(const QPointF& point) const;

    bool operator==(const ScreenSpace&) const = default;

private:
    QRectF m_primary;
};

} // namespace wyndlark::ui
