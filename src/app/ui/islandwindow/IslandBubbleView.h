#pragma once

#include "app/ui/brand/Animator.h"

#include <QRegion>
#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// A follower's bubble: a black disc with the mark, centred in its window with room for its
// shadow. While shown it reports the pointer entering and leaving the disc and a click on it; it
// scales in from its left edge and fades (only fades under Reduce Motion). Hidden, it reports
// nothing. Main thread only.
class IslandBubbleView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kLabel = "Wyndlark";

    explicit IslandBubbleView(QWidget* parent = nullptr);
    ~IslandBubbleView() override;

    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);
    [[nodiscard]] double diameter() const { return m_diameter; }
    void setDiameter(double diameter);
    void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }
    void setOnHover(std::function<void(bool)> onHover) { m_onHover = std::move(onHover); }
    // What a click on the disc does, for assistive technologies: nothing while hidden.
    void press();
    // The pointer is at `global` now: over the shown disc, or not.
    void pointerAt(const QPoint& global);
    // The disc, in this view's coordinates.
    [[nodiscard]] QRegion disc() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QRectF discRect() const;
    void setHovering(bool hovering);

    bool m_shown = false;
    double m_diameter = 26;
    bool m_hovering = false;
    AnimatedValue m_appear;
    std::function<void()> m_onTap = [] {};
    std::function<void(bool)> m_onHover = [](bool) {};
};

} // namespace wyndlark::ui
