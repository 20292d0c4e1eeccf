#pragma once

#include "platform/DistributedNotification.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace wyndlark::platform {

// The session's distributed notification center, on the D-Bus session bus: every post is one
// signal on a fixed path and interface carrying the notification's name and, when there is one,
// its object as a variant (a bus member name cannot hold the "." and "-" of a notification's
// name). Every process on the bus, the poster included, hears it.
//
// Each delivery carries the sender's uid and pid as the bus gives them for the sending
// connection, asked for once per connection and forgotten when the connection goes. Until the
// bus has answered for a sender, only its newest notification of each name waits, so a sender
// that floods while it is unknown costs nothing more. A sender that disconnects before the bus
// answered is never delivered: nobody can vouch for it any more. Main thread.
class DistributedNotificationCenter final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kPath = "/app/wyndlark/DistributedNotifications";
    static constexpr const char* kInterface = "app.wyndlark.DistributedNotifications";
    static constexpr const char* kMember = "Notification";

    // Hears the notifications named in `names` on `connection`'s bus; a connection that is not
    // connected hears and posts nothing.
    DistributedNotificationCenter(QDBusConnection connection, QStringList names,
                                  QObject* parent = nullptr);
    ~DistributedNotificationCenter() override;

    [[nodiscard]] bool isConnected() const { return m_connection.isConnected(); }

    // Posts without waiting; a failure is not reported, as nobody could act on it.
    void post(const QString& name, const std::optional<QString>& object);

    // Senders whose credentials are held.
    [[nodiscard]] qsizetype knownSendersForTesting() const { return m_known.size(); }

signals:
    void received(const wyndlark::platform::DistributedNotification& notification);

private slots:
    void heard(const QDBusMessage& message);
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Credentials {
        uid_t uid = 0;
        pid_t pid = 0;
    };

    void askCredentials(const QString& sender);
    void answered(const QString& sender, QDBusPendingCallWatcher* watcher);
    void deliver(DistributedNotification notification, const Credentials& credentials);

    QDBusConnection m_connection;
    QStringList m_names;
    QHash<QString, Credentials> m_known;
    // Per sender the bus has not answered for yet: its newest notification of each name, in the
    // order they last arrived.
    QHash<QString, std::vector<DistributedNotification>> m_waiting;
};

} // namespace wyndlark::platform
