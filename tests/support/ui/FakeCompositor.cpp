#include "support/ui/FakeCompositor.h"

#include <QByteArray>

// Xlib's macros clash with Qt's names: its headers come last.
#include <X11/Xlib.h>

namespace wyndlark::testkit {

struct FakeCompositor::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom selection = 0;
};

FakeCompositor::FakeCompositor()
    : m_connection(std::make_unique<Connection>()) {
    Connection& c = *m_connection;
    c.display = XOpenDisplay(nullptr);
    if (!c.display) {
        return;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(c.display));
    c.selection = XInternAtom(c.display, name.constData(), False);
    c.window =
        XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(c.display, c.selection, c.window, CurrentTime);
    XSync(c.display, False);
}

FakeCompositor::~FakeCompositor() {
    if (m_connection->display) {
        // Closing the connection gives up the selection, as a compositor that quits does.
        XCloseDisplay(m_connection->display);
    }
}

bool FakeCompositor::owns() const {
    const Connection& c = *m_connection;
    return c.display && XGetSelectionOwner(c.display, c.selection) == c.window;
}

} // namespace wyndlark::testkit
