#pragma once

#include "app/ui/island/IslandNotificationCenter.h"
#include "platform/DistributedNotificationCenter.h"

#include <QDBusConnection>

namespace wyndlark::ui {

// The island peers' channel in the application: the session's distributed notification center,
// hearing only the island's two notifications. Main thread.
class BusIslandNotificationCenter final : public IslandNotificationCenter {
public:
    // The session bus by default; without a bus the island is alone and posts nothing.
    explicit BusIslandNotificationCenter(
        QDBusConnection connection = QDBusConnection::sessionBus());

    [[nodiscard]] bool isConnected() const { return m_center.isConnected(); }

    void post(const QString& name, const std::optional<QString>& object) override;
    void setReceiver(Receiver receiver) override;

private:
    platform::DistributedNotificationCenter m_center;
    Receiver m_receiver;
};

} // namespace wyndlark::ui
