#pragma once

#include "app/ui/components/HoldToEndBarModel.h"

#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// The full-width "Hold to end" bar, 44 pt high: a cell that fills from the leading edge while the
// pointer stays down on it. It only draws and forwards the pointer and the keys; the hold lives
// in its model. It takes the keyboard focus, and Return or Space act at once. Main thread only.
class HoldToEndBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 44;
    static constexpr double kRadius = 14;

    HoldToEndBar(runtime::Clock& clock, Animator& animator, bool reduceMotion,
                 std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] HoldToEndBarModel& model() { return m_model; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    HoldToEndBarModel m_model;
};

} // namespace wyndlark::ui
