#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <optional>

namespace wyndlark::testkit {

// A throwaway Secret Service on the session bus at `busAddress`: an unlocked gnome-keyring
// (secrets only) whose keyring lives under `home` and whose sockets live in `runtime`, so that no
// real keyring or collection is ever touched. It stops with the object.
class SecretService {
public:
    SecretService(const QString& busAddress, const QString& home, const QString& runtime);
    ~SecretService();
    SecretService(const SecretService&) = delete;
    SecretService& operator=(const SecretService&) = delete;

    // Empty when the service answers on the bus; otherwise what went wrong.
    [[nodiscard]] const QString& error() const { return m_error; }

    // The data of every item whose attributes include all of `attributes`, as stored; absent when
    // the service could not be asked.
    [[nodiscard]] std::optional<QList<QByteArray>>
    secrets(const QMap<QString, QString>& attributes) const;

private:
    [[nodiscard]] bool onBus() const;
    void stop();

    QString m_connectionName;
    QDBusConnection m_bus;
    QProcess m_keyring;
    QString m_error;
};

} // namespace wyndlark::testkit
