#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace wyndlark::ui {

// The leader's closed pill beside the notch: the mark in the left wing and the remaining time in
// the right one. Pure painting.
class CompactActivityPainter {
public:
    CompactActivityPainter() = delete;

    // `island` is the closed pill (the notch width + 104 wide, as tall as the notch).
    static void paint(QPainter& painter, const QRectF& island, const QString& remaining);
};

} // namespace wyndlark::ui
