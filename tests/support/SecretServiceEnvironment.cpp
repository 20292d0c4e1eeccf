#include "support/SecretServiceEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUuid>

namespace wyndlark::testkit {

namespace {

QString g_home;

void setVariable(const char* name, const QString& value) {
    qputenv(name, QFile::encodeName(value));
}

bool secretsOnBus() {
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.DBus"),
               QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
               QStringLiteral("string:org.freedesktop.secrets")});
    ask.waitForFinished(5000);
    return ask.readAllStandardOutput().contains("boolean true");
}

void stop(std::unique_ptr<QProcess>& process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

} // namespace

QString SecretServiceEnvironment::home() {
    return g_home;
}

void SecretServiceEnvironment::SetUp() {
    // Short: the bus socket's path must stay within 108 bytes.
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/wk-XXXXXX"));
    ASSERT_TRUE(m_dir->isValid());
    const QString base = m_dir->path();
    g_home = base + QStringLiteral("/home");
    const QString runtime = base + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(g_home) && QDir().mkpath(runtime));
    ASSERT_TRUE(
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    setVariable("HOME", g_home);
    setVariable("WYNDLARK_HOME", g_home + QStringLiteral("/wyndlark"));
    setVariable("XDG_RUNTIME_DIR", runtime);
    setVariable("XDG_DATA_HOME", g_home + QStringLiteral("/.local/share"));
    setVariable("XDG_CONFIG_HOME", g_home + QStringLiteral("/.config"));
    setVariable("XDG_CACHE_HOME", g_home + QStringLiteral("/.cache"));

    m_bus = std::make_unique<PrivateSessionBus>(base);
    const QString address = m_bus->address();
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
    setVariable("DBUS_SESSION_BUS_ADDRESS", address);

    // The login keyring is created with a throwaway password and left unlocked; a keyring with an
    // empty password would be written unencrypted.
    m_keyring = std::make_unique<QProcess>();
    m_keyring->start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                      QStringLiteral("--foreground")});
    ASSERT_TRUE(m_keyring->waitForStarted(10000)) << "gnome-keyring-daemon did not start";
    m_keyring->write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    // Nothing runs the event loop here: push the password out and close the pipe by hand.
    m_keyring->waitForBytesWritten(5000);
    m_keyring->closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    while (!secretsOnBus()) {
        ASSERT_LT(waited.elapsed(), 15000)
            << "the Secret Service did not appear: "
            << m_keyring->readAllStandardError().toStdString()
            << m_keyring->readAllStandardOutput().toStdString() << " state " << m_keyring->state();
        QThread::msleep(50);
    }
}

void SecretServiceEnvironment::TearDown() {
    stop(m_keyring);
    m_bus.reset();
    m_dir.reset();
}

} // namespace wyndlark::testkit
