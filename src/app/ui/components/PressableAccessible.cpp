/*
 * Gives the hold-to-end ring, the hold-to-end bar and the status mark an accessible Button
 * interface whose press action runs a stored callback. install registers pressableFor as a Qt
 * accessibility factory. Qt calls the factory with a class name and an object, and the factory
 * builds a PressableAccessible holding a closure for that widget. doAction runs the closure when
 * the press action is asked for.
 */
#include "app/ui/components/PressableAccessible.h"

#include "app/ui/brand/mark/ZuvuStatusMark.h"
#include "app/ui/components/HoldToEndBar.h"
#include "app/ui/components/HoldToEndButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

namespace wyndlark::ui {

namespace {

// The match uses the class name Qt passes. An unknown name or a failed cast returns nullptr, which
// leaves the widget to other factories or to Qt's default interface.
QAccessibleInterface* pressableFor(const QString& className, QObject* object) {
    if (className == QLatin1String("wyndlark::ui::HoldToEndButton")) {
        // The closure captures a QPointer, so a press that arrives after the widget is destroyed
        // finds it null and does nothing.
        QPointer ring = qobject_cast<HoldToEndButton*>(object);
        return ring ? new PressableAccessible(ring,
                                              [ring] {
                                                  if (ring) {
                                                      ring->model().activate();
                                                  }
                                              })
                    : nullptr;
    }
    if (className == QLatin1String("wyndlark::ui::HoldToEndBar")) {
        QPointer bar = qobject_cast<HoldToEndBar*>(object);
        return bar ? new PressableAccessible(bar,
                                             [bar] {
                                                 if (bar) {
                                                     bar->model().activate();
                                                 }
                                             })
                   : nullptr;
    }
    if (className == QLatin1String("wyndlark::ui::ZuvuStatusMark")) {
        // The mark is cast only to QWidget because it is reached through a synthetic mouse event,
        // not through a typed call.
        QPointer<QWidget> mark = qobject_cast<QWidget*>(object);
        return mark ? new PressableAccessible(
                          mark,
                          [mark] {
                              if (!mark) {
                                  return;
                              }
                              // As a click: whoever shows the mark hears its presses.
                              const QPointF centre = QRectF(mark->rect()).center();
                              // The press lands at the widget's centre, given in local and global
                              // coordinates, with the left button and no modifiers; only a press
                              // is sent, with no release.
                              QMouseEvent press(QEvent::MouseButtonPress, centre,
                                                mark->mapToGlobal(centre), Qt::LeftButton,
                                                Qt::LeftButton, Qt::NoModifier);
                              QApplication::sendEvent(mark, &press);
                          })
                    : nullptr;
    }
    return nullptr;
}

} // namespace

PressableAccessible::PressableAccessible(QWidget* widget, std::function<void()> press)
    : QAccessibleWidget(widget, QAccessible::Button)
    , m_press(std::move(press)) {}

QStringList PressableAccessible::actionNames() const {
    return {pressAction()};
}

void PressableAccessible::doAction(const QString& actionName) {
    // Any other action name, or an empty callback, is ignored.
    if (actionName == pressAction() && m_press) {
        m_press();
    }
}

void PressableAccessible::install() {
    // A function-local static initialised by a lambda runs the registration exactly once per
    // process, and thread-safely, however often install is called.
    static const bool installed = [] {
        QAccessible::installFactory(&pressableFor);
        return true;
    }();
    (void)installed;
}

} // namespace wyndlark::ui
