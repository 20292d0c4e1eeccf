/*
 * Carries notifications as D-Bus signals and hands on each heard one with the credentials the bus
 * daemon reports for its sending connection. The constructor subscribes to the daemon's
 * NameOwnerChanged first and to the notification signal second. heard filters each message, then
 * delivers it at once when the sender's credentials are cached in m_known; otherwise it holds the
 * message in m_waiting and asks the daemon asynchronously, once per sender. answered moves the
 * held messages out and delivers them, while nameOwnerChanged drops both maps' entries for a
 * connection that left. The destructor unsubscribes in the reverse order.
 */
#include "platform/DistributedNotificationCenter.h"

#include "runtime/MainThread.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace wyndlark::platform {

namespace {

// The bus daemon's own address, used both for the NameOwnerChanged subscription and for the
// credentials query.
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");

// A unique connection name (":1.42"); well-known names are only borrowed by connections.
bool isUniqueName(const QString& name) {
    return name.startsWith(QLatin1Char(':'));
}

// The object is a text only when the sender gave a variant holding one.
std::optional<QString> objectOf(const QList<QVariant>& arguments) {
    // The object must arrive wrapped in a QDBusVariant, as post sends it; a bare string in second
    // place, or no second argument, gives no object.
    if (arguments.size() < 2 || arguments.at(1).metaType() != QMetaType::fromType<QDBusVariant>()) {
        return std::nullopt;
    }
    const QVariant inner = arguments.at(1).value<QDBusVariant>().variant();
    if (inner.metaType() != QMetaType::fromType<QString>()) {
        return std::nullopt;
    }
    return inner.toString();
}

} // namespace

DistributedNotificationCenter::DistributedNotificationCenter(QDBusConnection connection,
                                                             QStringList names, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_names(std::move(names)) {
    runtime::assertMainThread();
    if (!m_connection.isConnected()) {
        return;
    }
    // Before the notifications themselves, so that no sender can be learnt without its end being
    // heard too.
    m_connection.connect(kBusService, kBusPath, kBusInterface, QStringLiteral("NameOwnerChanged"),
                         this, SLOT(nameOwnerChanged(QString, QString, QString)));
    // The empty service matches a signal from any sender on the bus, this process included.
    m_connection.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                         QString::fromLatin1(kMember), this, SLOT(heard(QDBusMessage)));
}

DistributedNotificationCenter::~DistributedNotificationCenter() {
    if (!m_connection.isConnected()) {
        return;
    }
    m_connection.disconnect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                            QString::fromLatin1(kMember), this, SLOT(heard(QDBusMessage)));
    m_connection.disconnect(kBusService, kBusPath, kBusInterface,
                            QStringLiteral("NameOwnerChanged"), this,
                            SLOT(nameOwnerChanged(QString, QString, QString)));
}

void DistributedNotificationCenter::post(const QString& name,
                                         const std::optional<QString>& object) {
    if (!m_connection.isConnected()) {
        return;
    }
    QDBusMessage message = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QString::fromLatin1(kMember));
    // The name always comes first and the object only when present, which is the layout heard and
    // objectOf read back.
    message << name;
    if (object) {
        message << QVariant::fromValue(QDBusVariant(*object));
    }
    // The result of send is not checked.
    m_connection.send(message);
}

void DistributedNotificationCenter::heard(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // For a signal, service() is the sending connection's name; credentials are keyed by the
    // unique name, so a message whose sender is not one is dropped.
    const QString sender = message.service();
    if (arguments.isEmpty() || arguments.front().metaType() != QMetaType::fromType<QString>() ||
        !isUniqueName(sender)) {
        return;
    }
    DistributedNotification notification{arguments.front().toString(), objectOf(arguments)};
    // Names are filtered before credentials are sought, so a notification nobody listens for never
    // costs a query to the bus.
    if (!m_names.contains(notification.name)) {
        return;
    }
    if (const auto known = m_known.constFind(sender); known != m_known.cend()) {
        deliver(std::move(notification), *known);
        return;
    }
    // Only the first notification from an unknown sender starts a query; later ones join its list.
    // For example, a sender posting A, then B, then A gets one query, and its list ends as [B, A]
    // holding the newer A.
    const auto waiting = m_waiting.find(sender);
    if (waiting == m_waiting.end()) {
        m_waiting.insert(sender, {std::move(notification)});
        askCredentials(sender);
        return;
    }
    // Each notification carries its sender's whole say under its name: the newest replaces it.
    std::erase_if(*waiting, [&](const DistributedNotification& held) {
        return held.name == notification.name;
    });
    waiting->push_back(std::move(notification));
}

void DistributedNotificationCenter::askCredentials(const QString& sender) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                       QStringLiteral("GetConnectionCredentials"));
    call << sender;
    // Parented to this center, the watcher cannot outlive it; the sender is captured by value,
    // because the map entry it names may be gone when the answer arrives.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, sender](QDBusPendingCallWatcher* finished) { answered(sender, finished); });
}

void DistributedNotificationCenter::answered(const QString& sender,
                                             QDBusPendingCallWatcher* watcher) {
    // deleteLater, because this runs from the watcher's own finished signal.
    watcher->deleteLater();
    const auto waiting = m_waiting.find(sender);
    // Gone meanwhile: what it sent goes with it.
    if (waiting == m_waiting.end()) {
        return;
    }
    // The waiting entry is taken out before the reply is checked. On an error or missing fields,
    // the held notifications are dropped and the sender stays unknown, so its next notification
    // starts a fresh query.
    std::vector<DistributedNotification> held = std::move(*waiting);
    m_waiting.erase(waiting);
    const QDBusPendingReply<QVariantMap> reply = *watcher;
    if (reply.isError()) {
        return;
    }
    const QVariantMap credentials = reply.value();
    bool hasUid = false;
    bool hasPid = false;
    // An absent key gives an invalid QVariant, and toUInt then clears the flag, which the check
    // below turns into a drop.
    const uint uid = credentials.value(QStringLiteral("UnixUserID")).toUInt(&hasUid);
    const uint pid = credentials.value(QStringLiteral("ProcessID")).toUInt(&hasPid);
    if (!hasUid || !hasPid) {
        return;
    }
    const Credentials known{static_cast<uid_t>(uid), static_cast<pid_t>(pid)};
    // Cached before delivery, so later notifications from this connection skip the query; held
    // ones go out in the order they last arrived.
    m_known.insert(sender, known);
    for (DistributedNotification& notification : held) {
        deliver(std::move(notification), known);
    }
}

void DistributedNotificationCenter::nameOwnerChanged(const QString& name,
                                                     const QString& /*oldOwner*/,
                                                     const QString& newOwner) {
    // Only a unique name losing its owner (an empty newOwner) counts; a well-known name changing
    // hands says nothing about any connection's credentials.
    if (!isUniqueName(name) || !newOwner.isEmpty()) {
        return;
    }
    m_known.remove(name);
    // Removing the waiting entry makes the pending answer find nothing and deliver nothing.
    m_waiting.remove(name);
}

void DistributedNotificationCenter::deliver(DistributedNotification notification,
                                            const Credentials& credentials) {
    // Whatever uid and pid the notification held are overwritten with the bus's answer.
    notification.senderUid = credentials.uid;
    notification.senderPid = credentials.pid;
    emit received(notification);
}

} // namespace wyndlark::platform
