#include "app/ui/statusitem/WindowKeyCapture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <cstdlib>
#include <xcb/xcb.h>

namespace wyndlark::ui {

namespace {

// The X server's connection when the views run on X, else null.
xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

WindowKeyCapture::WindowKeyCapture(QWidget& window, Handlers handlers)
    : m_window(&window)
    , m_handlers(std::move(handlers)) {
    if (xcb_connection_t* connection = xConnection()) {
        // Another application's window may hold the keyboard, which only the server knows.
        const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
        if (xcb_get_input_focus_reply_t* reply =
                xcb_get_input_focus_reply(connection, cookie, nullptr)) {
            m_previousXFocus = reply->focus;
            std::free(reply);
        }
    } else {
        m_previousWindow = QGuiApplication::focusWindow();
    }
    qApp->installEventFilter(this);
    m_held = window.isActiveWindow();
    window.activateWindow();
    window.setFocus(Qt::OtherFocusReason);
}

WindowKeyCapture::~WindowKeyCapture() {
    qApp->removeEventFilter(this);
    giveFocusBack();
}

void WindowKeyCapture::giveFocusBack() {
    // A person who put the keyboard elsewhere meanwhile chose where keys go.
    if (!m_window || !m_window->isActiveWindow()) {
        return;
    }
    if (xcb_connection_t* connection = xConnection()) {
        if (m_previousXFocus) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, *m_previousXFocus,
                                XCB_CURRENT_TIME);
            xcb_flush(connection);
        }
    } else if (m_previousWindow) {
        m_previousWindow->requestActivate();
    }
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
        // Every press reaches the window it lands in once, before the widget under the pointer
        // gets it and passes it up to its parents.
        auto* window = qobject_cast<QWindow*>(watched);
        if (window && m_handlers.onPress) {
            const bool ours = m_window && window == m_window->windowHandle();
            // The handler may drop this capture; let the press finish first.
            QTimer::singleShot(0, this, [this, ours] {
                if (m_handlers.onPress) {
                    m_handlers.onPress(ours);
                }
            });
        }
        break;
    }
    case QEvent::WindowActivate:
        if (watched == m_window) {
            m_held = true;
        }
        break;
    case QEvent::ApplicationDeactivate:
        // While the focus passes from the window that held it to ours, Qt on X may call the
        // application inactive for a moment (a focus-in that comes late on a busy machine): that
        // is no one leaving. Only a loss after our window held the keyboard, still lasting when
        // handled, counts.
        if (m_held && m_handlers.onDeactivate) {
            QTimer::singleShot(0, this, [this] {
                if (m_handlers.onDeactivate &&
                    QGuiApplication::applicationState() != Qt::ApplicationActive) {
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
