#pragma once

#include "app/ui/island/IslandNotification.h"

#include <QString>
#include <functional>
#include <optional>

namespace wyndlark::ui {

// The channel every island peer of the session posts to and hears from (the session bus in the
// application; an in-process fake in tests). Delivery is on the main thread.
class IslandNotificationCenter {
public:
    using Receiver = std::function<void(const IslandNotification&)>;

    virtual ~IslandNotificationCenter() = default;

    virtual void post(const QString& name, const std::optional<QString>& object) = 0;
    // One receiver at a time; an empty one stops delivery.
    virtual void setReceiver(Receiver receiver) = 0;
};

} // namespace wyndlark::ui
