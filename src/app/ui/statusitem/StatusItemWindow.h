#pragma once

#include "app/ui/screens/ScreenSpace.h"

#include <QRectF>
#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// The stand-in for the status item in the menu bar: a frameless, always-on-top, translucent tool
// window as wide as the item's length, shown without taking the focus. It hosts the strip, which
// hugs its left edge. A right press, or Control with a left press, asks for the menu. Main thread
// only.
class StatusItemWindow final : public QWidget {
    Q_OBJECT

public:
    explicit StatusItemWindow(std::function<void()> showMenu, QWidget* parent = nullptr);

    // The menu's Settings and Quit, for their shortcuts while the window holds the keyboard.
    void setKeyEquivalents(std::function<void()> openSettings, std::function<void()> quit);

    // Puts the window at `frame`, given in the system's coordinates.
    void place(const QRectF& frame, const ScreenSpace& space);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_showMenu;
};

} // namespace wyndlark::ui
