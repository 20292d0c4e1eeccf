#include "app/ui/statusitem/WindowKeyCapture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

namespace wyndlark::ui {

WindowKeyCapture::WindowKeyCapture(QWidget& window, Handlers handlers)
    : m_window(&window)
    , m_handlers(std::move(handlers)) {
    qApp->installEventFilter(this);
    window.activateWindow();
    window.setFocus(Qt::OtherFocusReason);
}

WindowKeyCapture::~WindowKeyCapture() {
    qApp->removeEventFilter(this);
}

bool WindowKeyCapture::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The window holds the focus itself: a key reaches the filter once, there.
        if (watched != m_window) {
            break;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_handlers.onKey && m_handlers.onKey({key->key(), key->text(), key->modifiers()})) {
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && m_handlers.onPress) {
            const bool ours = widget == m_window;
            // The handler may drop this capture; let the press finish first.
            QTimer::singleShot(0, this, [this, ours] {
                if (m_handlers.onPress) {
                    m_handlers.onPress(ours);
                }
            });
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        if (m_handlers.onDeactivate) {
            QTimer::singleShot(0, this, [this] {
                if (m_handlers.onDeactivate) {
                    m_handlers.onDeactivate();
                }
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wyndlark::ui
