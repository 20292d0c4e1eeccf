#include "support/desktop/AccessibilityBus.h"

#include "support/EventLoop.h"
#include "support/desktop/BusOwner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUuid>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace wyndlark::testkit {
namespace {

const QString kBusName = QStringLiteral("org.a11y.Bus");

// Whether a process of the group `group` still runs.
bool groupRuns(pid_t group) {
    return ::kill(-group, 0) == 0 || errno != ESRCH;
}

} // namespace

AccessibilityBus::AccessibilityBus(const QString& display)
    : m_display(display) {
    if (m_session.address().isEmpty()) {
        m_error = QStringLiteral("the session bus did not start");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    // A group of its own: the registry the accessibility bus starts is no child of the launcher,
    // but stays in its group, so the group is what stops.
    m_launcher.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                     {QStringLiteral("--launch-immediately"), QStringLiteral("--a11y=1")});
    if (!m_launcher.waitForStarted()) {
        m_error = QStringLiteral("the accessibility bus launcher did not start: ") +
                  m_launcher.errorString();
        return;
    }
    const QString connectionName = QUuid::createUuid().toString();
    {
        QDBusConnection session =
            QDBusConnection::connectToBus(m_session.address(), connectionName);
        // Asked before the launcher owns its name, the session bus would start a second launcher
        // from the system's service file, and ours, finding the name taken, would quit: its bus
        // gone, and with it the address it left on the display, which a program starting then
        // still reads and keeps.
        (void)pumpUntil([&] {
            return busOwner(session, kBusName, 2000) == m_launcher.processId() ||
                   m_launcher.state() == QProcess::NotRunning;
        });
        if (busOwner(session, kBusName, 2000) == m_launcher.processId()) {
            QDBusMessage ask = QDBusMessage::createMethodCall(
                kBusName, QStringLiteral("/org/a11y/bus"), kBusName, QStringLiteral("GetAddress"));
            ask.setAutoStartService(false);
            const QDBusMessage reply = session.call(ask, QDBus::Block, 30000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                m_address = reply.arguments().constFirst().toString();
            }
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("the accessibility bus launcher gave no address");
    }
}

AccessibilityBus::~AccessibilityBus() {
    stopLauncher();
}

void AccessibilityBus::stopLauncher() {
    const auto group = static_cast<pid_t>(m_launcher.processId());
    if (group <= 0) {
        return;
    }
    ::kill(-group, SIGTERM);
    m_launcher.waitForFinished(5000);
    if (!pumpUntil([&] { return !groupRuns(group); }, std::chrono::seconds(5))) {
        ::kill(-group, SIGKILL);
        m_launcher.waitForFinished(5000);
    }
}

void AccessibilityBus::addTo(QProcessEnvironment& environment) const {
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Set, this would take the bridge past the session bus to another desktop's bus; empty, Qt
    // asks the session bus.
    environment.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), QString());
}

} // namespace wyndlark::testkit
