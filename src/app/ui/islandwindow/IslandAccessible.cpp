/*
 * Gives Qt's accessibility layer a button-like interface for the island view and the bubble view.
 * A factory, installed once, matches the class name Qt passes and wraps the widget with two
 * callbacks: one says whether a press acts now, the other performs it. role, actionNames and
 * doAction call the first callback each time, so the role and the offered action follow the view's
 * current state.
 */
#include "app/ui/islandwindow/IslandAccessible.h"

#include "app/ui/islandview/IslandView.h"
#include "app/ui/islandwindow/IslandBubbleView.h"

#include <QPointer>
#include <mutex>

namespace wyndlark::ui {

namespace {

QAccessibleInterface* islandFor(const QString& className, QObject* object) {
    if (className == QLatin1String("wyndlark::ui::IslandView")) {
        // The callbacks hold a QPointer, so once the view is gone it reads as not pressable and a
        // press does nothing.
        QPointer view = qobject_cast<IslandView*>(object);
        return view ? new IslandAccessible(
                          view, [view] { return view && view->pressable(); },
                          [view] {
                              if (view) {
                                  view->press();
                              }
                          })
                    : nullptr;
    }
    if (className == QLatin1String("wyndlark::ui::IslandBubbleView")) {
        QPointer bubble = qobject_cast<IslandBubbleView*>(object);
        // The bubble always reads as pressable; its own press() ignores the action while it is
        // hidden.
        return bubble ? new IslandAccessible(
                            bubble, [] { return true; },
                            [bubble] {
                                if (bubble) {
                                    bubble->press();
                                }
                            })
                      : nullptr;
    }
    // Any other class gets null, so Qt's other factories or its defaults apply.
    return nullptr;
}

} // namespace

IslandAccessible::IslandAccessible(QWidget* widget, std::function<bool()> pressable,
                                   std::function<void()> press)
    : QAccessibleWidget(widget, QAccessible::Button)
    , m_pressable(std::move(pressable))
    , m_press(std::move(press)) {}

QAccessible::Role IslandAccessible::role() const {
    // In panel mode the island only holds the panel, whose controls are the buttons.
    return m_pressable() ? QAccessible::Button : QAccessible::Grouping;
}

QStringList IslandAccessible::actionNames() const {
    return m_pressable() ? QStringList{pressAction()} : QStringList{};
}

void IslandAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction() && m_pressable()) {
        m_press();
    }
}

void IslandAccessible::install() {
    static std::once_flag installed;
    // Repeated install() calls add the factory only once.
    std::call_once(installed, [] { QAccessible::installFactory(islandFor); });
}

} // namespace wyndlark::ui
