#pragma once

#include <QWidget>

namespace wyndlark::ui {

// A dark block behind branded content: `carbonBlock` in a rounded rectangle of the radius with a
// faint white border inside it. What lies on it is drawn in the dark appearance whatever the
// window's. The content is the caller's layout. Main thread only.
class CarbonBlock final : public QWidget {
    Q_OBJECT

public:
    explicit CarbonBlock(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

} // namespace wyndlark::ui
