#pragma once

#include "platform/SimStateWatcher.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace wyndlark::platform {

// The power-source change notification, delivered on the main thread the way a run-loop source
// on the main run loop is: `callback` runs after every change of the power sources or of the
// battery service's properties. Main thread.
class PowerSourceNotification final : public QObject {
    Q_OBJECT

public:
    // Absent when the notification cannot be set up (the machine's power folder cannot be
    // watched).
    [[nodiscard]] static std::unique_ptr<PowerSourceNotification>
    create(std::function<void()> callback);

    ~PowerSourceNotification() override;

    // Delivers nothing more. Safe from inside the callback, which must then leave the object to
    // be deleted later (deleteLater), never at once.
    void stop();

private:
    explicit PowerSourceNotification(std::function<void()> callback);

    SimStateWatcher m_watcher;
    std::function<void()> m_callback;
};

} // namespace wyndlark::platform
