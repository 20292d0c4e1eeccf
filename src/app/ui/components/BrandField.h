#pragma once

#include "app/ui/brand/Animator.h"

#include <QLineEdit>

namespace wyndlark::ui {

// A text field in the brand's chrome: no bezel or focus ring, 10 pt of room either side, at least
// 28 high, on a cell-coloured rounded rectangle (radius 9) with a hairline border that becomes a
// 1.5 pt lime border with a halo while the field has focus. A change of focus animates with
// `Motion.base`, or `Motion.reduced` when the machine's Reduce Motion setting is on, read at each
// change (not from the view environment). The halo is drawn in a margin of 4 pt around the chrome.
// Main thread only.
class BrandField final : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kHaloMargin = 4;
    static constexpr double kRadius = 9;

    explicit BrandField(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void followFocus(bool focused);

    // 0 without focus, 1 with it: the border's width and colour and the halo's opacity.
    AnimatedValue m_focus;
};

} // namespace wyndlark::ui
