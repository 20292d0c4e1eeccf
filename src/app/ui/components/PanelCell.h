#pragma once

#include <QWidget>

namespace wyndlark::ui {

// A cell behind content: `cellFill` in a rounded rectangle of the radius, with a hairline border
// inside it, or a 1 pt border in half-opaque text colour under Increase Contrast. The content is
// the caller's layout. Main thread only.
class PanelCell final : public QWidget {
    Q_OBJECT

public:
    explicit PanelCell(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

} // namespace wyndlark::ui
