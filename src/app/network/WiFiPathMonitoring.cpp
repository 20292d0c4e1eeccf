/*
 * Supplies the live monitor factory: each monitor wraps a platform NetworkPathMonitor bound to the
 * Wi-Fi interface, hands it the update callback, and forwards start and cancel to it unchanged.
 */
#include "app/network/WiFiPathMonitoring.h"

#include "platform/NetworkPathMonitor.h"

namespace wyndlark {

namespace {

class SystemWiFiPathMonitor final : public WiFiPathMonitoring {
public:
    explicit SystemWiFiPathMonitor(std::function<void(bool)> onUpdate)
        : m_monitor(std::move(onUpdate), platform::NetworkPathMonitor::Interface::wifi) {}

    void start() override { m_monitor.start(); }
    void cancel() override { m_monitor.cancel(); }

private:
    platform::NetworkPathMonitor m_monitor;
};

} // namespace

WiFiPathMonitoring::Factory WiFiPathMonitoring::live() {
    return [](std::function<void(bool)> onUpdate) -> std::unique_ptr<WiFiPathMonitoring> {
        return std::make_unique<SystemWiFiPathMonitor>(std::move(onUpdate));
    };
}

} // namespace wyndlark
