#pragma once

#include "app/apps/BrowserStatus.h"
#include "app/network/HotspotPasswordReport.h"
#include "app/shell/status/SystemStatus.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

namespace wyndlark {

class LocationPermission;

// What the status item, its menu, the panel and the island read of the machine, and the
// refreshes and the browser relaunch they may ask for. Each property notifies its own signal when
// its value changes, so a view redraws for what it reads. Main thread.
class StatusSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lidClosed READ lidClosed NOTIFY lidClosedChanged)
    Q_PROPERTY(
        wyndlark::OptionalPercent batteryPercent READ batteryPercent NOTIFY batteryPercentChanged)
    Q_PROPERTY(bool isCharging READ isCharging NOTIFY isChargingChanged)
    Q_PROPERTY(wyndlark::OptionalSSID wifiSSID READ wifiSSID NOTIFY wifiSSIDChanged)
    Q_PROPERTY(wyndlark::OptionalGap lastGap READ lastGap NOTIFY lastGapChanged)
    Q_PROPERTY(int frozenCount READ frozenCount NOTIFY frozenCountChanged)
    Q_PROPERTY(bool dockerPaused READ dockerPaused NOTIFY dockerPausedChanged)
    Q_PROPERTY(wyndlark::ThrottledBrowsers throttledBrowsers READ throttledBrowsers NOTIFY
                   throttledBrowsersChanged)
    Q_PROPERTY(QStringList relaunchProblems READ relaunchProblems NOTIFY relaunchProblemsChanged)
    Q_PROPERTY(wyndlark::OptionalHotspotPasswordReport hotspotPasswordReport READ
                   hotspotPasswordReport NOTIFY hotspotPasswordReportChanged)

public:
    using QObject::QObject;

    [[nodiscard]] virtual bool lidClosed() const = 0;
    [[nodiscard]] virtual OptionalPercent batteryPercent() const = 0;
    [[nodiscard]] virtual bool isCharging() const = 0;
    [[nodiscard]] virtual OptionalSSID wifiSSID() const = 0;
    [[nodiscard]] virtual OptionalGap lastGap() const = 0;
    [[nodiscard]] virtual int frozenCount() const = 0;
    [[nodiscard]] virtual bool dockerPaused() const = 0;
    [[nodiscard]] virtual ThrottledBrowsers throttledBrowsers() const = 0;
    // One text per browser relaunch that went wrong.
    [[nodiscard]] virtual QStringList relaunchProblems() const = 0;
    [[nodiscard]] virtual OptionalHotspotPasswordReport hotspotPasswordReport() const = 0;

    // Re-reads what can be re-read now, the slower facts landing when they arrive.
    virtual void refreshOnDemand() = 0;
    // Re-reads the facts that can be read at once.
    virtual void refreshInstant() = 0;
    // The battery's power now, in watts; none when it cannot be read.
    [[nodiscard]] virtual std::optional<double> instantWatts() = 0;
    // Quits the browser and opens it again without throttling; returns at once.
    virtual void relaunchUnthrottled(ThrottledBrowser browser) = 0;

    // The Location permission that decides whether Wi-Fi names can be read; none when the source
    // has none.
    [[nodiscard]] virtual LocationPermission* locationPermission() const = 0;
    // Whether an absent Wi-Fi name means there is none: without a permission object, or with
    // Location "authorized always", the one status the system gives a Mac application it allows.
    [[nodiscard]] bool locationAuthorized() const;
    // Calls `changed`, in `context`'s thread and for as long as it lives, whenever any of the
    // facts above changes.
    void onAnyChange(const QObject* context, const std::function<void()>& changed);

signals:
    void lidClosedChanged();
    void batteryPercentChanged();
    void isChargingChanged();
    void wifiSSIDChanged();
    void lastGapChanged();
    void frozenCountChanged();
    void dockerPausedChanged();
    void throttledBrowsersChanged();
    void relaunchProblemsChanged();
    void hotspotPasswordReportChanged();
};

} // namespace wyndlark
