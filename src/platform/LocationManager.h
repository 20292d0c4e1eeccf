#pragma once

#include "platform/LocationAuthorization.h"
#include "platform/SimStateWatcher.h"

#include <QObject>
#include <QString>

namespace wyndlark::platform {

// The application's Location Services manager on the simulated machine, shaped like the system's:
// it reports the application's authorization, asks the user for when-in-use authorization (the
// machine's scripted answer is given when nothing was decided yet), and tells its owner on the
// main thread whenever the authorization may have changed. It never reports a location. Main
// thread.
class LocationManager final : public QObject {
    Q_OBJECT

public:
    // `root` is the platform root (platform::root() by default).
    explicit LocationManager(QString root = {}, QObject* parent = nullptr);

    // Restricted while the machine's Location state cannot be read.
    [[nodiscard]] LocationAuthorization authorizationStatus() const;
    // Whether Location Services are on at all on the machine (the class query): off while the
    // machine's Location state cannot be read. Reads the machine's state; any thread, and slow
    // enough that the main thread asks it from a worker.
    [[nodiscard]] static bool locationServicesEnabled(const QString& root = {});
    // Asks for when-in-use authorization; the answer arrives later through
    // `authorizationChanged`.
    void requestWhenInUseAuthorization();

signals:
    // The delegate callback: read `authorizationStatus()` again.
    void authorizationChanged();

private:
    QString m_root;
    SimStateWatcher m_watcher;
};

} // namespace wyndlark::platform
