#pragma once

#include "app/apps/BrowserStatus.h"
#include "app/network/HotspotPasswordReport.h"
#include "platform/ProcessThermalState.h"
#include "runtime/Clock.h"

#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace wyndlark {

using OptionalPercent = std::optional<int>;
using OptionalSSID = std::optional<QString>;
using OptionalGap = std::optional<runtime::Seconds>;
using ThrottledBrowsers = std::vector<ThrottledBrowser>;
using BrowserStatuses = std::vector<BrowserStatus>;
// Per browser bundle identifier; ordered by key, as the menus list them.
using RelaunchProblems = std::map<QString, QString>;
using OptionalHotspotPasswordReport = std::optional<HotspotPasswordReport>;

// The snapshot of the machine that the status item, the panel and the settings read. It holds
// values only and reads nothing itself: the service hub keeps it current. Each property notifies
// its own signal, and only when a write changes its value (optionals, lists and the report compare
// by value, lists in order), so a view redraws for what it reads and nothing else. The one
// exception is editing a single relaunch problem in place, which always notifies: the hub edits
// an entry when a relaunch begins and ends, and the menu rebuilds on each. Main thread.
class SystemStatus final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lidClosed READ lidClosed WRITE setLidClosed NOTIFY lidClosedChanged)
    Q_PROPERTY(wyndlark::OptionalPercent batteryPercent READ batteryPercent WRITE setBatteryPercent
                   NOTIFY batteryPercentChanged)
    Q_PROPERTY(bool isCharging READ isCharging WRITE setIsCharging NOTIFY isChargingChanged)
    Q_PROPERTY(wyndlark::platform::ThermalState thermalState READ thermalState WRITE setThermalState
                   NOTIFY thermalStateChanged)
    Q_PROPERTY(
        wyndlark::OptionalSSID wifiSSID READ wifiSSID WRITE setWifiSSID NOTIFY wifiSSIDChanged)
    Q_PROPERTY(wyndlark::OptionalGap lastGap READ lastGap WRITE setLastGap NOTIFY lastGapChanged)
    Q_PROPERTY(int frozenCount READ frozenCount WRITE setFrozenCount NOTIFY frozenCountChanged)
    Q_PROPERTY(bool dockerPaused READ dockerPaused WRITE setDockerPaused NOTIFY dockerPausedChanged)
    Q_PROPERTY(wyndlark::ThrottledBrowsers throttledBrowsers READ throttledBrowsers WRITE
                   setThrottledBrowsers NOTIFY throttledBrowsersChanged)
    Q_PROPERTY(
        wyndlark::BrowserStatuses browsers READ browsers WRITE setBrowsers NOTIFY browsersChanged)
    Q_PROPERTY(wyndlark::RelaunchProblems relaunchProblems READ relaunchProblems WRITE
                   setRelaunchProblems NOTIFY relaunchProblemsChanged)
    Q_PROPERTY(
        wyndlark::OptionalHotspotPasswordReport hotspotPasswordReport READ hotspotPasswordReport
            WRITE setHotspotPasswordReport NOTIFY hotspotPasswordReportChanged)

public:
    // Lid open, no battery percent, not charging, nominal, nothing else known.
    explicit SystemStatus(QObject* parent = nullptr);

    [[nodiscard]] bool lidClosed() const { return m_lidClosed; }
    [[nodiscard]] const OptionalPercent& batteryPercent() const { return m_batteryPercent; }
    [[nodiscard]] bool isCharging() const { return m_isCharging; }
    [[nodiscard]] platform::ThermalState thermalState() const { return m_thermalState; }
    [[nodiscard]] const OptionalSSID& wifiSSID() const { return m_wifiSSID; }
    // The length of the last Wi-Fi outage of the session that the failover saw end.
    [[nodiscard]] const OptionalGap& lastGap() const { return m_lastGap; }
    // Stopped-process records of the journal, owed edits applied.
    [[nodiscard]] int frozenCount() const { return m_frozenCount; }
    [[nodiscard]] bool dockerPaused() const { return m_dockerPaused; }
    [[nodiscard]] const ThrottledBrowsers& throttledBrowsers() const { return m_throttledBrowsers; }
    [[nodiscard]] const BrowserStatuses& browsers() const { return m_browsers; }
    [[nodiscard]] const RelaunchProblems& relaunchProblems() const { return m_relaunchProblems; }
    [[nodiscard]] const OptionalHotspotPasswordReport& hotspotPasswordReport() const {
        return m_hotspotPasswordReport;
    }

    void setLidClosed(bool value);
    void setBatteryPercent(OptionalPercent value);
    void setIsCharging(bool value);
    void setThermalState(platform::ThermalState value);
    void setWifiSSID(OptionalSSID value);
    void setLastGap(OptionalGap value);
    void setFrozenCount(int value);
    void setDockerPaused(bool value);
    void setThrottledBrowsers(ThrottledBrowsers value);
    void setBrowsers(BrowserStatuses value);
    void setRelaunchProblems(RelaunchProblems value);
    void setHotspotPasswordReport(OptionalHotspotPasswordReport value);

    // In-place edits of one browser's problem: both notify every time, also when nothing changed.
    void setRelaunchProblem(const QString& bundleId, const QString& text);
    void removeRelaunchProblem(const QString& bundleId);

signals:
    void lidClosedChanged();
    void batteryPercentChanged();
    void isChargingChanged();
    void thermalStateChanged();
    void wifiSSIDChanged();
    void lastGapChanged();
    void frozenCountChanged();
    void dockerPausedChanged();
    void throttledBrowsersChanged();
    void browsersChanged();
    void relaunchProblemsChanged();
    void hotspotPasswordReportChanged();

private:
    bool m_lidClosed = false;
    OptionalPercent m_batteryPercent;
    bool m_isCharging = false;
    platform::ThermalState m_thermalState = platform::ThermalState::nominal;
    OptionalSSID m_wifiSSID;
    OptionalGap m_lastGap;
    int m_frozenCount = 0;
    bool m_dockerPaused = false;
    ThrottledBrowsers m_throttledBrowsers;
    BrowserStatuses m_browsers;
    RelaunchProblems m_relaunchProblems;
    OptionalHotspotPasswordReport m_hotspotPasswordReport;
};

} // namespace wyndlark
