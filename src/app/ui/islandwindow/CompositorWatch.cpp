/*
 * Tracks whether any client owns the default screen's compositing-manager selection and emits
 * activeChanged only when that changes. The constructor reads the owner once. If XFixes is
 * present, it also asks for owner-change notices on the root window and installs itself as a
 * native event filter, which re-reads the owner on each notice. shared() builds the single
 * instance lazily, parented to the application.
 */
#include "app/ui/islandwindow/CompositorWatch.h"

#include "runtime/MainThread.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <cstdlib>
#include <xcb/xcb.h>

// Xlib's macros clash with Qt's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace wyndlark::ui {

namespace {

// Null without an application or off the X platform; shared() then returns null.
QNativeInterface::QX11Application* x11() {
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

CompositorWatch* CompositorWatch::shared() {
    runtime::assertMainThread();
    static QPointer<CompositorWatch> watch;
    // The QPointer clears itself once the watch is destroyed, so a later call may build a new one.
    if (!watch && x11() && x11()->display()) {
        watch = new CompositorWatch();
    }
    return watch;
}

CompositorWatch::CompositorWatch()
    : QObject(qGuiApp) {
    Display* display = x11()->display();
    // Screen 0, for example, gives _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    m_selection = XInternAtom(display, name.constData(), False);
    int fixesErrors = 0;
    // A manager that comes, goes or dies changes the selection's owner, which XFixes reports.
    if (XFixesQueryExtension(display, &m_fixesEvents, &fixesErrors)) {
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(display);
        qGuiApp->installNativeEventFilter(this);
    } else {
        // -1 means no XFixes: the filter then ignores every event, and the destructor removes
        // nothing, since nothing was installed.
        m_fixesEvents = -1;
    }
    // m_active starts false, so this emits only if the selection is already owned.
    read();
}

CompositorWatch::~CompositorWatch() {
    if (qGuiApp && m_fixesEvents >= 0) {
        qGuiApp->removeNativeEventFilter(this);
    }
}

void CompositorWatch::read() {
    xcb_connection_t* connection = x11()->connection();
    const xcb_get_selection_owner_cookie_t cookie =
        xcb_get_selection_owner(connection, static_cast<xcb_atom_t>(m_selection));
    bool owned = false;
    if (xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection, cookie, nullptr)) {
        // A failed request yields no reply and counts as unowned.
        owned = reply->owner != XCB_NONE;
        std::free(reply);
    }
    if (owned != m_active) {
        m_active = owned;
        emit activeChanged(owned);
    }
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || m_fixesEvents < 0) {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Every selection this process watches reports here, the clipboard's too: the owner is read
    // again, and only a change is told.
    if ((event->response_type & 0x7f) == m_fixesEvents + XFixesSelectionNotify) {
        read();
    }
    return false;
}

} // namespace wyndlark::ui
