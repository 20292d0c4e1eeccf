/*
 * Makes this source re-emit each change signal of its placeholder values as its own, so a view
 * watching it hears every edit a test makes through values.
 */
#include "support/ui/RecordingStatusSource.h"

namespace wyndlark::testkit {

RecordingStatusSource::RecordingStatusSource(QObject* parent)
    : StatusSource(parent) {
    // A signal left out of these connections would leave views showing stale values when a test
    // edits that fact.
    connect(&values, &StatusSource::lidClosedChanged, this, &StatusSource::lidClosedChanged);
    connect(&values, &StatusSource::batteryPercentChanged, this,
            &StatusSource::batteryPercentChanged);
    connect(&values, &StatusSource::isChargingChanged, this, &StatusSource::isChargingChanged);
    connect(&values, &StatusSource::wifiSSIDChanged, this, &StatusSource::wifiSSIDChanged);
    connect(&values, &StatusSource::lastGapChanged, this, &StatusSource::lastGapChanged);
    connect(&values, &StatusSource::frozenCountChanged, this, &StatusSource::frozenCountChanged);
    connect(&values, &StatusSource::dockerPausedChanged, this, &StatusSource::dockerPausedChanged);
    connect(&values, &StatusSource::throttledBrowsersChanged, this,
            &StatusSource::throttledBrowsersChanged);
    connect(&values, &StatusSource::relaunchProblemsChanged, this,
            &StatusSource::relaunchProblemsChanged);
    connect(&values, &StatusSource::hotspotPasswordReportChanged, this,
            &StatusSource::hotspotPasswordReportChanged);
}

} // namespace wyndlark::testkit
