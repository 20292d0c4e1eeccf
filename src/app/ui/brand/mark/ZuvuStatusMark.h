#pragma once

#include "app/ui/brand/Animator.h"
#include "app/ui/brand/mark/ZuvuImage.h"

#include <QWidget>

namespace wyndlark::ui {

// The menu-bar mark, 34 × 20 pt: the crescent's outline while idle, the crescent solid while a
// session keeps the Mac awake, glowing, brighter and a little larger under the pointer; on a dark
// capsule in the light appearance. It animates a change of state with `Motion.base` and of hover
// with `Motion.snappy`, and neither under Reduce Motion, where it also never grows. Main thread
// only.
class ZuvuStatusMark final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{34, 20};

    // `reduceMotion` is the caller's: the view environment's setting or the system's.
    ZuvuStatusMark(ZuvuState state, bool reduceMotion, QWidget* parent = nullptr);

    [[nodiscard]] ZuvuState state() const { return m_state; }
    void setState(ZuvuState state);
    void setReduceMotion(bool reduceMotion);
    // The whole mark scaled about its centre, as the strip bounces it on a click.
    void setBounce(double scale);

    [[nodiscard]] QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);
    // Sends every value to where state and hover put it, with `animation`.
    void follow(const std::optional<Animation>& animation);

    ZuvuState m_state;
    bool m_reduceMotion;
    bool m_hovering = false;
    AnimatedValue m_outlineOpacity;
    AnimatedValue m_solidOpacity;
    AnimatedValue m_glowOpacity;
    AnimatedValue m_glowRadius;
    AnimatedValue m_scale;
    double m_bounce = 1;
};

} // namespace wyndlark::ui
