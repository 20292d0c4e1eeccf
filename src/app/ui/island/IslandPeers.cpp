/*
 * Builds this process's island coordinator on a D-Bus notification center and ties application
 * shutdown to it; the coordinator gets the center only while the connection is connected.
 */
#include "app/ui/island/IslandPeers.h"

#include "platform/MainBundle.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <unistd.h>

namespace wyndlark::ui {

namespace {

// The bundle identifier when there is one, otherwise the executable's file name.
QString ownBundle() {
    return platform::MainBundle::bundleIdentifier().value_or(
        QFileInfo(platform::MainBundle::executablePath()).fileName());
}

} // namespace

// m_center is declared before m_coordinator, so it is constructed first and its address is valid
// when passed on.
IslandPeers::IslandPeers(runtime::Clock& clock, QDBusConnection connection)
    : m_center(std::move(connection))
    , m_coordinator(ownBundle(), ::getpid(), m_center.isConnected() ? &m_center : nullptr, clock,
                    ::getuid()) {
    // The connection is kept so the destructor can disconnect the lambda that captures this.
    m_quitting = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                  [this] { m_coordinator.applicationWillTerminate(); });
}

IslandPeers::~IslandPeers() {
    QObject::disconnect(m_quitting);
}

} // namespace wyndlark::ui
