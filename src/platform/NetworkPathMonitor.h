#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <functional>

namespace wyndlark::platform {

// The general network path of the simulated machine, shaped like the system's path monitor: once
// started it reports the path's status (satisfied or not) at once and again whenever the machine's
// network changes, on the main thread. The machine keeps it in <root>/sim/network/path.json.
class NetworkPathMonitor final : public QObject {
    Q_OBJECT

public:
    explicit NetworkPathMonitor(std::function<void(bool satisfied)> onUpdate);

    void start();

    [[nodiscard]] static QString folder(const QString& root);
    // The stored status; satisfied when none is stored.
    [[nodiscard]] static bool isSatisfied(const QString& root);

private:
    void deliver();

    std::function<void(bool)> m_onUpdate;
    QFileSystemWatcher m_watcher;
};

} // namespace wyndlark::platform
