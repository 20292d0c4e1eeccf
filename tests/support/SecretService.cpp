/*
 * Starts gnome-keyring-daemon for the Secret Service on a given bus, with its own home and runtime
 * folders, and polls the bus until the service name is registered. The constructor records any
 * failure in m_error instead of failing the test, and the destructor stops the daemon and drops
 * the named connection. secrets reads stored data back: it opens a plain session, searches by
 * attributes, fetches each item's secret in that session, and then closes the session.
 */
#include "support/SecretService.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <QUuid>

namespace wyndlark::testkit {

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");

QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

// A unique connection name keeps each instance's connection apart, since Qt shares bus connections
// by name; the destructor disconnects that name.
SecretService::SecretService(const QString& busAddress, const QString& home, const QString& runtime)
    : m_connectionName(QUuid::createUuid().toString())
    , m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName)) {
    if (!m_bus.isConnected()) {
        m_error = QStringLiteral("no session bus at ") + busAddress;
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The XDG folders under home keep the keyring's files inside the test's folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    m_keyring.setProcessEnvironment(environment);
    // The login keyring is created with a throwaway password and left unlocked; a keyring with an
    // empty password would be written unencrypted.
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                     QStringLiteral("--foreground")});
    if (!m_keyring.waitForStarted(10000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // With --unlock, the daemon reads the password from standard input until that input closes.
    m_keyring.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    // Nothing may run the event loop yet: push the password out and close the pipe by hand.
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for up to 15 s and gives up early if the daemon exits; its output then
    // goes into m_error.
    while (!onBus()) {
        if (waited.elapsed() > 15000 || m_keyring.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("the Secret Service did not appear: ") +
                      QString::fromUtf8(m_keyring.readAllStandardError()) +
                      QString::fromUtf8(m_keyring.readAllStandardOutput());
            return;
        }
        QThread::msleep(50);
    }
}

SecretService::~SecretService() {
    stop();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool SecretService::onBus() const {
    // The value of a failed reply is false, so a bus that cannot answer reads as the service not
    // being there yet.
    return m_bus.interface()->isServiceRegistered(kService).value();
}

void SecretService::stop() {
    // Sends SIGTERM, then kills after 5 s without an exit; a daemon that never started or has
    // already exited is left alone.
    if (m_keyring.state() != QProcess::NotRunning) {
        m_keyring.terminate();
        if (!m_keyring.waitForFinished(5000)) {
            m_keyring.kill();
            m_keyring.waitForFinished(5000);
        }
    }
}

std::optional<QList<QByteArray>>
SecretService::secrets(const QMap<QString, QString>& attributes) const {
    // Registering it lets the attribute map marshal as a D-Bus dictionary of strings for
    // SearchItems.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QString root = QStringLiteral("/org/freedesktop/secrets");
    const QString service = QStringLiteral("org.freedesktop.Secret.Service");
    // A plain session: the data comes back as stored, unencrypted, to this connection only.
    const QDBusMessage opened =
        m_bus.call(call(root, service, QStringLiteral("OpenSession"),
                        {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}));
    // OpenSession answers with the algorithm's output and the session path; the path is needed for
    // every GetSecret.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
        return std::nullopt;
    }
    const auto session = opened.arguments().at(1).value<QDBusObjectPath>();
    const QDBusMessage found = m_bus.call(
        call(root, service, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)}));
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2) {
        return std::nullopt;
    }
    // SearchItems returns unlocked and locked item paths as two separate lists, and both are read.
    QList<QDBusObjectPath> items = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    items += qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1));
    QList<QByteArray> data;
    for (const QDBusObjectPath& item : items) {
        const QDBusMessage secret =
            m_bus.call(call(item.path(), QStringLiteral("org.freedesktop.Secret.Item"),
                            QStringLiteral("GetSecret"), {QVariant::fromValue(session)}));
        // Any item that cannot be read makes the whole result absent rather than partial.
        if (secret.type() != QDBusMessage::ReplyMessage || secret.arguments().isEmpty()) {
            return std::nullopt;
        }
        const auto structure = secret.arguments().at(0).value<QDBusArgument>();
        QDBusObjectPath itemSession;
        QByteArray parameters;
        QByteArray value;
        QString contentType;
        // The secret is a structure of session path, parameters, value and content type; only the
        // value is kept, and in a plain session it is the stored bytes.
        structure.beginStructure();
        structure >> itemSession >> parameters >> value >> contentType;
        structure.endStructure();
        data << value;
    }
    (void)m_bus.call(call(session.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                          QStringLiteral("Close"), {}));
    return data;
}

} // namespace wyndlark::testkit
