#pragma once

#include "app/shell/updates/UpdaterEvent.h"

#include <QString>
#include <functional>
#include <optional>

namespace wyndlark {

// The updater as the update coordinator holds it. Main thread.
class SoftwareUpdating {
public:
    using EventHandler = std::function<void(const UpdaterEvent&)>;

    virtual ~SoftwareUpdating() = default;

    // The update framework was configured and started.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // The version of an update that is downloaded and waits to install.
    [[nodiscard]] virtual std::optional<QString> readyVersion() const = 0;
    // Where events go; called synchronously on the main thread.
    virtual void setEvents(EventHandler handler) = 0;
    // Installs the waiting update and relaunches; false when there is none or its installer did
    // not start (the application then goes on, and the updater keeps the update for a later
    // call), or when the installer would refuse it here (it then no longer waits).
    virtual bool installNow() = 0;
    // Starts a background check when the framework runs and may check now.
    virtual void checkInBackground() = 0;
};

} // namespace wyndlark
