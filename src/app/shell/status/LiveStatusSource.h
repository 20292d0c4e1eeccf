#pragma once

#include "app/shell/status/StatusSource.h"

namespace wyndlark {

class ServiceHub;

// The status source over the service hub. It keeps no copy of any fact: every property reads the
// hub's SystemStatus at the moment of the read, and every change signal is the status's own, so
// observing this source is observing the status. Main thread.
class LiveStatusSource final : public StatusSource {
    Q_OBJECT

public:
    // `services` is borrowed and must outlive the source.
    explicit LiveStatusSource(ServiceHub& services, QObject* parent = nullptr);

    [[nodiscard]] bool lidClosed() const override;
    [[nodiscard]] OptionalPercent batteryPercent() const override;
    [[nodiscard]] bool isCharging() const override;
    [[nodiscard]] OptionalSSID wifiSSID() const override;
    [[nodiscard]] OptionalGap lastGap() const override;
    [[nodiscard]] int frozenCount() const override;
    [[nodiscard]] bool dockerPaused() const override;
    [[nodiscard]] ThrottledBrowsers throttledBrowsers() const override;
    // The problem texts in the order of their browsers' bundle identifiers.
    [[nodiscard]] QStringList relaunchProblems() const override;
    [[nodiscard]] OptionalHotspotPasswordReport hotspotPasswordReport() const override;

    void refreshOnDemand() override;
    void refreshInstant() override;
    [[nodiscard]] std::optional<double> instantWatts() override;
    void relaunchUnthrottled(ThrottledBrowser browser) override;
    [[nodiscard]] LocationPermission* locationPermission() const override;

private:
    [[nodiscard]] const SystemStatus& status() const;

    ServiceHub& m_services;
};

} // namespace wyndlark
