/*
 * Subscribes a named accessibility-bus connection to focus changes and keeps the bus name and path
 * of the last element reported as gaining focus; the constructor registers the event with the
 * registry before connecting the signal.
 */
#include "support/desktop/FocusEvents.h"

#include <QDBusConnection>

namespace wyndlark::testkit {

FocusEvents::FocusEvents(QString connection)
    : m_connection(std::move(connection)) {
    QDBusConnection bus(m_connection);
    // Applications send an event only once a listener has told the registry it wants it.
    QDBusMessage registering = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registering.setArguments({QStringLiteral("object:state-changed:focused")});
    (void)bus.call(registering, QDBus::Block, 5000);
    // Empty service and path match StateChanged from any application and any object.
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                QStringLiteral("StateChanged"), this, SLOT(stateChanged(QDBusMessage)));
}

void FocusEvents::stateChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Only gains count: a loss of focus leaves the last holder in place.
    if (arguments.size() >= 2 && arguments[0].toString() == QStringLiteral("focused") &&
        arguments[1].toInt() == 1) {
        m_last = std::pair(message.service(), message.path());
    }
}

} // namespace wyndlark::testkit
