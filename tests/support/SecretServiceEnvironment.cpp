/*
 * A GoogleTest global environment that makes a short temporary folder holding a home and a runtime
 * folder before any test runs. It points this process's HOME, state and XDG variables into that
 * folder, starts a private session bus with a Secret Service on it, and exports the bus address.
 * TearDown stops them in reverse order.
 */
#include "support/SecretServiceEnvironment.h"

#include <QDir>
#include <QFile>

namespace wyndlark::testkit {

namespace {

QString g_home;

void setVariable(const char* name, const QString& value) {
    qputenv(name, QFile::encodeName(value));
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
    // The runtime folder then gets mode 0700, the owner-only mode expected of XDG_RUNTIME_DIR.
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
    // Exported only after the daemon gave an address, so code under test reaches this bus rather
    // than the user's.
    setVariable("DBUS_SESSION_BUS_ADDRESS", address);

    m_secrets = std::make_unique<SecretService>(address, g_home, runtime);
    ASSERT_TRUE(m_secrets->error().isEmpty()) << m_secrets->error().toStdString();
}

void SecretServiceEnvironment::TearDown() {
    // The keyring goes first, while its bus is still up, then the daemon, then the folder holding
    // the socket.
    m_secrets.reset();
    m_bus.reset();
    m_dir.reset();
}

} // namespace wyndlark::testkit
