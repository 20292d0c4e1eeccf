/*
 * Starts a dbus-daemon listening on a socket named bus in the given folder or a fresh temporary
 * one. It takes the bus address from the first line the daemon prints, and stops the daemon with
 * SIGTERM, then by killing it.
 */
#include "support/PrivateSessionBus.h"

namespace wyndlark::testkit {

PrivateSessionBus::PrivateSessionBus(const QString& folder) {
    QString base = folder;
    if (base.isEmpty()) {
        // Short: the socket's path must stay within 108 bytes.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/wk-bus-XXXXXX"));
        base = m_dir->path();
    }
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--nopidfile"),
                    QStringLiteral("--address=unix:path=") + base + QStringLiteral("/bus"),
                    QStringLiteral("--print-address=1")});
    // When nothing is printed within 10 s, the address stays empty, and callers take that as a
    // failed start.
    if (m_daemon.waitForReadyRead(10000)) {
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
}

} // namespace wyndlark::testkit
