/*
 * Owns a bubble's window and view and drives them together. show and hide both apply the frame and
 * diameter to the panel and the view. They differ in the outline, the mouse pass-through and the
 * view's shown flag. The panel is held by unique_ptr; the view is its child.
 */
#include "app/ui/islandwindow/IslandBubble.h"

#include "app/ui/islandwindow/IslandBubbleView.h"
#include "app/ui/islandwindow/IslandPanel.h"

#include <QRegion>

namespace wyndlark::ui {

IslandBubble::IslandBubble(std::function<void()> onTap, std::function<void(bool)> onHover,
                           std::function<void()> onSecondaryClick)
    : m_panel(std::make_unique<IslandPanel>())
    , m_view(new IslandBubbleView(m_panel.get())) {
    m_view->setOnTap(std::move(onTap));
    m_view->setOnHover(std::move(onHover));
    // Wraps the callback so that the panel consumes every secondary click.
    m_panel->setOnSecondaryClick([onSecondaryClick = std::move(onSecondaryClick)] {
        onSecondaryClick();
        return true;
    });
}

IslandBubble::~IslandBubble() = default;

void IslandBubble::show(const QRect& frame, double diameter) {
    m_panel->setGeometry(frame);
    m_view->setGeometry(0, 0, frame.width(), frame.height());
    m_view->setDiameter(diameter);
    // setDiameter comes first, so disc() is computed at the new size.
    m_panel->setOutline(m_view->disc());
    m_panel->setIgnoresMouse(false);
    m_panel->orderFront();
    m_view->setShown(true);
}

void IslandBubble::hide(const QRect& frame, double diameter) {
    m_panel->setGeometry(frame);
    m_view->setGeometry(0, 0, frame.width(), frame.height());
    m_view->setDiameter(diameter);
    // Without a compositor a hidden bubble's window would show as a black square.
    m_panel->setOutline(QRegion());
    m_panel->setIgnoresMouse(true);
    // The window stays up; the view's appear animation fades the disc out.
    m_view->setShown(false);
}

} // namespace wyndlark::ui
