#pragma once

#include "platform/SimStateWatcher.h"

#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark::platform {

// A network path of the simulated machine, shaped like the system's path monitor: once started it
// reports the path's status (satisfied or not) once, from the event loop, right after the start,
// and again whenever the path changes (its status, or the Wi-Fi network it runs over), on the main
// thread, until it is cancelled. The Wi-Fi path is satisfied while Wi-Fi is powered and
// associated; the general path while Wi-Fi is or the wired link is up. A path over Wi-Fi is
// expensive when its network is marked so; the wired link never is. The wired link is kept in
// <root>/sim/network/path.json (up when none is stored), Wi-Fi in <root>/sim/wifi/ (WiFiState); a
// link whose state cannot be read is not up.
// The monitor lives on the thread that built it, whose event loop delivers its updates: the main
// thread, or a worker running an event loop of its own.
class NetworkPathMonitor final : public QObject {
    Q_OBJECT

public:
    enum class Interface { any, wifi };

    // What an update reports of the path.
    struct Path {
        bool satisfied = false;
        bool expensive = false;
    };

    // `root` is the platform root (platform::root() by default).
    explicit NetworkPathMonitor(std::function<void(bool satisfied)> onUpdate,
                                Interface required = Interface::any, QString root = {});
    NetworkPathMonitor(std::function<void(const Path&)> onPath, Interface required,
                       QString root = {});
    ~NetworkPathMonitor() override;

    // A second call does nothing; a cancelled monitor does not start again.
    void start();
    // No update is reported after this, not even one already on its way.
    void cancel();

    [[nodiscard]] static QString folder(const QString& root);
    // The wired link as stored; fails with a text for people when it cannot be read.
    [[nodiscard]] static std::expected<bool, QString> isWiredUp(const QString& root);
    [[nodiscard]] static bool isSatisfied(const QString& root, Interface required = Interface::any);

private:
    struct Reading {
        bool satisfied = false;
        bool expensive = false;
        QString over;
        friend bool operator==(const Reading&, const Reading&) = default;
    };

    [[nodiscard]] Reading read() const;
    void deliver(bool always);

    std::function<void(const Path&)> m_onPath;
    Interface m_required;
    QString m_root;
    std::unique_ptr<SimStateWatcher> m_wifi;
    std::unique_ptr<SimStateWatcher> m_network;
    std::optional<Reading> m_delivered;
    bool m_started = false;
    bool m_cancelled = false;
};

} // namespace wyndlark::platform
