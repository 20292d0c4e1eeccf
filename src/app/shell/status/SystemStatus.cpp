#include "SystemStatus.h"

#include "runtime/MainThread.h"

#include <utility>

namespace wyndlark {
namespace {

// Stores `value` and tells `changed` only when it differs from what is stored.
template <typename T, typename Signal>
void assign(SystemStatus& status, T& field, T value, Signal changed) {
    runtime::assertMainThread();
    if (field == value) {
        return;
    }
    field = std::move(value);
    (status.*changed)();
}

} // namespace

SystemStatus::SystemStatus(QObject* parent)
    : QObject(parent) {}

void SystemStatus::setLidClosed(bool value) {
    assign(*this, m_lidClosed, value, &SystemStatus::lidClosedChanged);
}

void SystemStatus::setBatteryPercent(OptionalPercent value) {
    assign(*this, m_batteryPercent, std::move(value), &SystemStatus::batteryPercentChanged);
}

void SystemStatus::setIsCharging(bool value) {
    assign(*this, m_isCharging, value, &SystemStatus::isChargingChanged);
}

void SystemStatus::setThermalState(platform::ThermalState value) {
    assign(*this, m_thermalState, value, &SystemStatus::thermalStateChanged);
}

void SystemStatus::setWifiSSID(OptionalSSID value) {
    assign(*this, m_wifiSSID, std::move(value), &SystemStatus::wifiSSIDChanged);
}

void SystemStatus::setLastGap(OptionalGap value) {
    assign(*this, m_lastGap, std::move(value), &SystemStatus::lastGapChanged);
}

void SystemStatus::setFrozenCount(int value) {
    assign(*this, m_frozenCount, value, &SystemStatus::frozenCountChanged);
}

void SystemStatus::setDockerPaused(bool value) {
    assign(*this, m_dockerPaused, value, &SystemStatus::dockerPausedChanged);
}

void SystemStatus::setThrottledBrowsers(ThrottledBrowsers value) {
    assign(*this, m_throttledBrowsers, std::move(value), &SystemStatus::throttledBrowsersChanged);
}

void SystemStatus::setBrowsers(BrowserStatuses value) {
    assign(*this, m_browsers, std::move(value), &SystemStatus::browsersChanged);
}

void SystemStatus::setRelaunchProblems(RelaunchProblems value) {
    assign(*this, m_relaunchProblems, std::move(value), &SystemStatus::relaunchProblemsChanged);
}

void SystemStatus::setHotspotPasswordReport(OptionalHotspotPasswordReport value) {
    assign(*this, m_hotspotPasswordReport, std::move(value),
           &SystemStatus::hotspotPasswordReportChanged);
}

void SystemStatus::setRelaunchProblem(const QString& bundleId, const QString& text) {
    runtime::assertMainThread();
    m_relaunchProblems[bundleId] = text;
    emit relaunchProblemsChanged();
}

void SystemStatus::removeRelaunchProblem(const QString& bundleId) {
    runtime::assertMainThread();
    m_relaunchProblems.erase(bundleId);
    emit relaunchProblemsChanged();
}

} // namespace wyndlark
