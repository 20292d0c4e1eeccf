#pragma once

#include "app/ui/island/PeekLines.h"

#include <QRectF>

class QPainter;

namespace wyndlark::ui {

// The peek's status card inside the open island: the band beside the notch, the orb's place with
// the headline and subline beside it and the ring or the default duration on the right, and the
// smart line under them. The orb itself is a widget the view puts at `orbFrame`. Pure painting.
class PeekCardPainter {
public:
    PeekCardPainter() = delete;

    static constexpr double kOrbDiameter = 36;

    // The 42-point square the orb is centred in; `topInset` is the island's.
    [[nodiscard]] static QRectF orbFrame(const QRectF& island, double topInset);
    static void paint(QPainter& painter, const QRectF& island, double topInset,
                      const PeekLines& lines);
};

} // namespace wyndlark::ui
