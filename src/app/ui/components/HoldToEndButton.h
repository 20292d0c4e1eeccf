#pragma once

#include "app/ui/components/HoldToEndButtonModel.h"

#include <QPointF>
#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// The hold-to-end ring as a 20 × 20 pt control: a faint track, the arc that fills from the top
// clockwise while held, and a cross. It only draws and forwards the pointer; the hold lives in
// its model. Main thread only.
class HoldToEndButton final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{20, 20};

    HoldToEndButton(runtime::Clock& clock, Animator& animator, bool reduceMotion,
                    std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] HoldToEndButtonModel& model() { return m_model; }
    [[nodiscard]] QSize sizeHint() const override { return kSize; }
    // Its opacity and its scale about the centre while whoever shows it brings it in.
    void setPresence(double opacity, double scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    HoldToEndButtonModel m_model;
    QPointF m_pressedAt;
    double m_presenceOpacity = 1;
    double m_presenceScale = 1;
};

} // namespace wyndlark::ui
