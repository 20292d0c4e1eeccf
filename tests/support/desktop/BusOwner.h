#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace wyndlark::testkit {

// The process that owns `name` (a well-known or a unique name) on the bus of `connection`; 0 while
// none does or the bus does not answer within `limitMs`. Asking starts nothing.
inline qint64 busOwner(const QDBusConnection& connection, const QString& name, int limitMs) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    ask.setArguments({name});
    const QDBusMessage reply = connection.call(ask, QDBus::Block, limitMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().constFirst().toLongLong()
               : 0;
}

} // namespace wyndlark::testkit
