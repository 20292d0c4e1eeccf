#pragma once

#include "app/ui/brand/Animator.h"

#include <QCheckBox>

namespace wyndlark::ui {

// The brand's capsule switch: a 34 × 20 track, lime when on, with a 16 pt knob that travels 14 pt,
// springing across (response 0.18 s, damping 0.85) unless Reduce Motion is on. The track sits
// 3 pt in from either side, room for the focus ring around it; the whole 40 × 28 rectangle takes
// clicks. The keyboard reaches it with Tab, a click does not take the focus. It is a check box to
// assistive technologies, under its text, which it does not draw. It has no look of its own when
// disabled. Main thread only.
class LimeSwitch final : public QCheckBox {
    Q_OBJECT

public:
    static constexpr QSizeF kTrack{34, 20};
    static constexpr int kFocusMargin = 3;
    static constexpr QSize kSize{34 + 2 * kFocusMargin, 28};
    static constexpr double kKnob = 16;
    static constexpr double kTravel = 14;

    // `reduceMotion` is the caller's: the view environment's setting or the system's.
    explicit LimeSwitch(const QString& text, bool reduceMotion, QWidget* parent = nullptr);

    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    [[nodiscard]] static Animation knobSpring() { return Animation::spring(0.18, 0.85); }

    [[nodiscard]] QSize sizeHint() const override { return kSize; }
    [[nodiscard]] QSize minimumSizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    bool m_reduceMotion;
    // 0 off, 1 on: the knob's place and the track's colour.
    AnimatedValue m_on;
};

} // namespace wyndlark::ui
