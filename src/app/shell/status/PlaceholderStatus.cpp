/*
 * Setters for the placeholder's held values. Each one hands its member, the new value and the
 * matching signal to assignIfChanged, so a write of an equal value stays silent. The signals are
 * the ones declared on StatusSource, so views connected through the base class, or through
 * onAnyChange, hear these writes.
 */
#include "PlaceholderStatus.h"

#include "app/shell/status/AssignIfChanged.h"

#include <utility>

namespace wyndlark {

void PlaceholderStatus::setLidClosed(bool value) {
    assignIfChanged(*this, m_lidClosed, value, &StatusSource::lidClosedChanged);
}

// Optionals compare by value, so going from a known percent to none is a change and notifies.
void PlaceholderStatus::setBatteryPercent(OptionalPercent value) {
    assignIfChanged(*this, m_batteryPercent, std::move(value),
                    &StatusSource::batteryPercentChanged);
}

void PlaceholderStatus::setIsCharging(bool value) {
    assignIfChanged(*this, m_isCharging, value, &StatusSource::isChargingChanged);
}

void PlaceholderStatus::setWifiSSID(OptionalSSID value) {
    assignIfChanged(*this, m_wifiSSID, std::move(value), &StatusSource::wifiSSIDChanged);
}

void PlaceholderStatus::setLastGap(OptionalGap value) {
    assignIfChanged(*this, m_lastGap, std::move(value), &StatusSource::lastGapChanged);
}

void PlaceholderStatus::setFrozenCount(int value) {
    assignIfChanged(*this, m_frozenCount, value, &StatusSource::frozenCountChanged);
}

void PlaceholderStatus::setDockerPaused(bool value) {
    assignIfChanged(*this, m_dockerPaused, value, &StatusSource::dockerPausedChanged);
}

// Vector equality is element by element in order, so the same browsers listed in another order
// count as a change.
void PlaceholderStatus::setThrottledBrowsers(ThrottledBrowsers value) {
    assignIfChanged(*this, m_throttledBrowsers, std::move(value),
                    &StatusSource::throttledBrowsersChanged);
}

// Like the browser list, the problem texts compare in order: a reordered list notifies.
void PlaceholderStatus::setRelaunchProblems(QStringList value) {
    assignIfChanged(*this, m_relaunchProblems, std::move(value),
                    &StatusSource::relaunchProblemsChanged);
}

void PlaceholderStatus::setHotspotPasswordReport(OptionalHotspotPasswordReport value) {
    assignIfChanged(*this, m_hotspotPasswordReport, std::move(value),
                    &StatusSource::hotspotPasswordReportChanged);
}

} // namespace wyndlark
