#pragma once

#include "platform/NetworkPathMonitor.h"

#include <QObject>
#include <functional>
#include <memory>

namespace wyndlark {

// Whether the Mac is online, for the phone alerts: only tells them when the network returns.
// Main thread.
class NetworkReachability final : public QObject {
    Q_OBJECT

public:
    // True while the last reported path was satisfied; true before the first report.
    [[nodiscard]] bool isOnline() const { return m_isOnline; }
    // Called with the new value each time isOnline changes. Set before start().
    std::function<void(bool)> onChange;

    // Starts watching the network path; a second call does nothing.
    void start();

private:
    std::unique_ptr<platform::NetworkPathMonitor> m_monitor;
    bool m_isOnline = true;
};

} // namespace wyndlark
