/*
 * Exposes the service hub's SystemStatus through the StatusSource interface. Each getter reads the
 * hub's status at call time and each change signal is forwarded one to one, so nothing is cached
 * here. The asynchronous actions run as spawned coroutines that hold a QPointer to this object and
 * stop if it is destroyed across an await. refreshOnDemand runs its work in order: instant values,
 * then the current SSID written into the status, then the browser scan.
 */
#include "LiveStatusSource.h"

#include "app/power/PowerMonitor.h"
#include "app/shell/hub/ServiceHub.h"
#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark {

LiveStatusSource::LiveStatusSource(ServiceHub& services, QObject* parent)
    : StatusSource(parent)
    , m_services(services) {
    // Signal-to-signal connections re-emit on this object, so anything bound here updates whenever
    // the hub's status announces a change.
    SystemStatus* status = &m_services.status();
    connect(status, &SystemStatus::lidClosedChanged, this, &StatusSource::lidClosedChanged);
    connect(status, &SystemStatus::batteryPercentChanged, this,
            &StatusSource::batteryPercentChanged);
    connect(status, &SystemStatus::isChargingChanged, this, &StatusSource::isChargingChanged);
    connect(status, &SystemStatus::wifiSSIDChanged, this, &StatusSource::wifiSSIDChanged);
    connect(status, &SystemStatus::lastGapChanged, this, &StatusSource::lastGapChanged);
    connect(status, &SystemStatus::frozenCountChanged, this, &StatusSource::frozenCountChanged);
    connect(status, &SystemStatus::dockerPausedChanged, this, &StatusSource::dockerPausedChanged);
    connect(status, &SystemStatus::throttledBrowsersChanged, this,
            &StatusSource::throttledBrowsersChanged);
    connect(status, &SystemStatus::relaunchProblemsChanged, this,
            &StatusSource::relaunchProblemsChanged);
    connect(status, &SystemStatus::hotspotPasswordReportChanged, this,
            &StatusSource::hotspotPasswordReportChanged);
}

const SystemStatus& LiveStatusSource::status() const {
    return m_services.status();
}

bool LiveStatusSource::lidClosed() const {
    return status().lidClosed();
}

OptionalPercent LiveStatusSource::batteryPercent() const {
    return status().batteryPercent();
}

bool LiveStatusSource::isCharging() const {
    return status().isCharging();
}

OptionalSSID LiveStatusSource::wifiSSID() const {
    return status().wifiSSID();
}

OptionalGap LiveStatusSource::lastGap() const {
    return status().lastGap();
}

int LiveStatusSource::frozenCount() const {
    return status().frozenCount();
}

bool LiveStatusSource::dockerPaused() const {
    return status().dockerPaused();
}

ThrottledBrowsers LiveStatusSource::throttledBrowsers() const {
    return status().throttledBrowsers();
}

// Drops the bundle identifiers and keeps only the texts, in the map's key order.
QStringList LiveStatusSource::relaunchProblems() const {
    QStringList texts;
    // The map is ordered by bundle identifier already.
    for (const auto& [bundleId, text] : status().relaunchProblems()) {
        texts.push_back(text);
    }
    return texts;
}

OptionalHotspotPasswordReport LiveStatusSource::hotspotPasswordReport() const {
    return status().hotspotPasswordReport();
}

void LiveStatusSource::refreshOnDemand() {
    const QPointer<LiveStatusSource> self(this);
    (void)runtime::spawn([self]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        self->m_services.refreshInstant();
        auto asking = self->m_services.currentSSID();
        const std::optional<QString> ssid = co_await asking;
        // The SSID query can outlast this object, so the pointer is checked again before writing.
        // The browser scan after it is awaited without a recheck because nothing follows it.
        if (!self) {
            co_return;
        }
        self->m_services.status().setWifiSSID(ssid);
        auto scanning = self->m_services.refreshBrowsers();
        co_await scanning;
    });
}

void LiveStatusSource::refreshInstant() {
    m_services.refreshInstant();
}

// Reads the power monitor directly on each call, bypassing the hub and leaving SystemStatus
// untouched.
std::optional<double> LiveStatusSource::instantWatts() {
    return PowerMonitor::readInstantWatts();
}

void LiveStatusSource::relaunchUnthrottled(ThrottledBrowser browser) {
    const QPointer<LiveStatusSource> self(this);
    (void)runtime::spawn([self, browser]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        auto relaunching = self->m_services.relaunchUnthrottled(browser);
        co_await relaunching;
    });
}

// A non-owning pointer to the hub's permission object, usable only while the hub lives.
LocationPermission* LiveStatusSource::locationPermission() const {
    return &m_services.locationPermission();
}

} // namespace wyndlark
