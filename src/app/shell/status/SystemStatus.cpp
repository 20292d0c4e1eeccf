/*
 * Writers for the machine snapshot. Each plain setter passes its member, the new value and its own
 * signal to assignIfChanged, so writing an equal value notifies nothing. The two single-entry
 * relaunch-problem edits bypass that helper: they assert the main thread, change one map entry and
 * then always emit.
 */
#include "SystemStatus.h"

#include "app/shell/status/AssignIfChanged.h"
#include "runtime/MainThread.h"

#include <utility>

namespace wyndlark {

// Only the base is set up here; every starting value comes from the member initializers, among
// them the nominal thermal state.
SystemStatus::SystemStatus(QObject* parent)
    : QObject(parent) {}

void SystemStatus::setLidClosed(bool value) {
    assignIfChanged(*this, m_lidClosed, value, &SystemStatus::lidClosedChanged);
}

void SystemStatus::setBatteryPercent(OptionalPercent value) {
    assignIfChanged(*this, m_batteryPercent, std::move(value),
                    &SystemStatus::batteryPercentChanged);
}

void SystemStatus::setIsCharging(bool value) {
    assignIfChanged(*this, m_isCharging, value, &SystemStatus::isChargingChanged);
}

void SystemStatus::setThermalState(platform::ThermalState value) {
    assignIfChanged(*this, m_thermalState, value, &SystemStatus::thermalStateChanged);
}

void SystemStatus::setWifiSSID(OptionalSSID value) {
    assignIfChanged(*this, m_wifiSSID, std::move(value), &SystemStatus::wifiSSIDChanged);
}

void SystemStatus::setLastGap(OptionalGap value) {
    assignIfChanged(*this, m_lastGap, std::move(value), &SystemStatus::lastGapChanged);
}

void SystemStatus::setFrozenCount(int value) {
    assignIfChanged(*this, m_frozenCount, value, &SystemStatus::frozenCountChanged);
}

void SystemStatus::setDockerPaused(bool value) {
    assignIfChanged(*this, m_dockerPaused, value, &SystemStatus::dockerPausedChanged);
}

void SystemStatus::setThrottledBrowsers(ThrottledBrowsers value) {
    assignIfChanged(*this, m_throttledBrowsers, std::move(value),
                    &SystemStatus::throttledBrowsersChanged);
}

// Changes to the browser statuses notify only browsersChanged, not throttledBrowsersChanged, even
// though both describe browsers.
void SystemStatus::setBrowsers(BrowserStatuses value) {
    assignIfChanged(*this, m_browsers, std::move(value), &SystemStatus::browsersChanged);
}

void SystemStatus::setRelaunchProblems(RelaunchProblems value) {
    assignIfChanged(*this, m_relaunchProblems, std::move(value),
                    &SystemStatus::relaunchProblemsChanged);
}

void SystemStatus::setHotspotPasswordReport(OptionalHotspotPasswordReport value) {
    assignIfChanged(*this, m_hotspotPasswordReport, std::move(value),
                    &SystemStatus::hotspotPasswordReportChanged);
}

// operator[] inserts an entry for a new bundle identifier and overwrites an existing one. Either
// way one notification follows, even when the stored text was already the same.
void SystemStatus::setRelaunchProblem(const QString& bundleId, const QString& text) {
    runtime::assertMainThread();
    m_relaunchProblems[bundleId] = text;
    emit relaunchProblemsChanged();
}

// Erasing an identifier with no entry leaves the map as it was but still emits, so listeners can
// hear a change where nothing changed.
void SystemStatus::removeRelaunchProblem(const QString& bundleId) {
    runtime::assertMainThread();
    m_relaunchProblems.erase(bundleId);
    emit relaunchProblemsChanged();
}

} // namespace wyndlark
