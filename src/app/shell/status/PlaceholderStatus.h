#pragma once

#include "app/shell/status/StatusSource.h"

namespace wyndlark {

// A status source that holds fixed values, for a session manager that has no service hub: lid
// open and nothing else known. It never changes by itself and its refreshes do nothing; a set
// property notifies only when its value changes. Main thread.
class PlaceholderStatus final : public StatusSource {
    Q_OBJECT

public:
    using StatusSource::StatusSource;

    [[nodiscard]] bool lidClosed() const override { return m_lidClosed; }
    [[nodiscard]] OptionalPercent batteryPercent() const override { return m_batteryPercent; }
    [[nodiscard]] bool isCharging() const override { return m_isCharging; }
    [[nodiscard]] OptionalSSID wifiSSID() const override { return m_wifiSSID; }
    [[nodiscard]] OptionalGap lastGap() const override { return m_lastGap; }
    [[nodiscard]] int frozenCount() const override { return m_frozenCount; }
    [[nodiscard]] bool dockerPaused() const override { return m_dockerPaused; }
    [[nodiscard]] ThrottledBrowsers throttledBrowsers() const override {
        return m_throttledBrowsers;
    }
    [[nodiscard]] QStringList relaunchProblems() const override { return m_relaunchProblems; }
    [[nodiscard]] OptionalHotspotPasswordReport hotspotPasswordReport() const override {
        return m_hotspotPasswordReport;
    }

    void setLidClosed(bool value);
    void setBatteryPercent(OptionalPercent value);
    void setIsCharging(bool value);
    void setWifiSSID(OptionalSSID value);
    void setLastGap(OptionalGap value);
    void setFrozenCount(int value);
    void setDockerPaused(bool value);
    void setThrottledBrowsers(ThrottledBrowsers value);
    void setRelaunchProblems(QStringList value);
    void setHotspotPasswordReport(OptionalHotspotPasswordReport value);

    void refreshOnDemand() override {}
    void refreshInstant() override {}
    [[nodiscard]] std::optional<double> instantWatts() override { return std::nullopt; }
    void relaunchUnthrottled(ThrottledBrowser) override {}
    [[nodiscard]] LocationPermission* locationPermission() const override { return nullptr; }

private:
    bool m_lidClosed = false;
    OptionalPercent m_batteryPercent;
    bool m_isCharging = false;
    OptionalSSID m_wifiSSID;
    OptionalGap m_lastGap;
    int m_frozenCount = 0;
    bool m_dockerPaused = false;
    ThrottledBrowsers m_throttledBrowsers;
    QStringList m_relaunchProblems;
    OptionalHotspotPasswordReport m_hotspotPasswordReport;
};

} // namespace wyndlark
