#pragma once

#include "app/ui/orb/OrbPhase.h"

#include <QPointF>

class QPainter;

namespace wyndlark::ui {

// The crescent inside the orb's disc: outlined or solid, with a glow as strong as its charge.
class ChargedZuvu {
public:
    ChargedZuvu() = delete;

    // How strongly the mark glows in a phase.
    [[nodiscard]] static double charge(OrbPhase phase);
    // Solid in every phase but idle.
    [[nodiscard]] static bool filled(OrbPhase phase) { return phase != OrbPhase::idle; }

    // Paints the mark `size` wide (and half as high) centred on `centre`.
    static void paint(QPainter& painter, QPointF centre, double size, bool filled, double charge);
};

} // namespace wyndlark::ui
