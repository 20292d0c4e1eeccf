/*
 * Wraps a platform distributed notification center as an IslandNotificationCenter. Posts pass
 * straight through to it. Notifications it receives, limited to the island's activity and hello
 * names, go to whichever receiver is set at that moment.
 */
#include "app/ui/island/BusIslandNotificationCenter.h"

#include "app/ui/island/IslandCoordinator.h"

namespace wyndlark::ui {

BusIslandNotificationCenter::BusIslandNotificationCenter(QDBusConnection connection)
    : m_center(std::move(connection),
               {IslandCoordinator::activityName(), IslandCoordinator::helloName()}) {
    // The connection's context object is the member m_center, so the connection ends with this
    // object and the lambda's this cannot outlive it. Notifications that arrive before setReceiver
    // are dropped.
    QObject::connect(&m_center, &platform::DistributedNotificationCenter::received, &m_center,
                     [this](const IslandNotification& notification) {
                         if (m_receiver) {
                             m_receiver(notification);
                         }
                     });
}

void BusIslandNotificationCenter::post(const QString& name, const std::optional<QString>& object) {
    m_center.post(name, object);
}

void BusIslandNotificationCenter::setReceiver(Receiver receiver) {
    m_receiver = std::move(receiver);
}

} // namespace wyndlark::ui
