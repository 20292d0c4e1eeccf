#pragma once

#include "app/ui/island/BusIslandNotificationCenter.h"
#include "app/ui/island/IslandCoordinator.h"
#include "runtime/Clock.h"

#include <QDBusConnection>
#include <QMetaObject>
#include <QString>

namespace wyndlark::ui {

// This application among the island peers of the session: its coordinator, speaking on the
// session bus as the main bundle's identifier (the executable's name outside a bundle) with this
// process's pid and uid. Without a bus the coordinator is purely local. When the application
// quits, its peers are told at once rather than finding out at their next sweep. The status item
// makes one with the island and keeps it for the life of the application. Main thread.
class IslandPeers {
public:
    explicit IslandPeers(runtime::Clock& clock,
                         QDBusConnection connection = QDBusConnection::sessionBus());
    ~IslandPeers();
    IslandPeers(const IslandPeers&) = delete;
    IslandPeers& operator=(const IslandPeers&) = delete;

    [[nodiscard]] IslandCoordinator& coordinator() { return m_coordinator; }

private:
    BusIslandNotificationCenter m_center;
    IslandCoordinator m_coordinator;
    QMetaObject::Connection m_quitting;
};

} // namespace wyndlark::ui
