/*
 * Turns one PeekInputs snapshot into the peek's lines for a moment in time. stateOf picks
 * starting, active or idle; at fills the orb, band and headline for that state, builds the subline
 * from end time, battery and Wi-Fi, sets the ring from the session's remaining share, or the
 * preset capsule when idle, and picks the smart line from notices, then details, then an idle
 * prompt.
 */
#include "app/ui/island/PeekLines.h"

#include "app/ui/panel/WiFiStatusName.h"
#include "runtime/ShortTime.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

namespace wyndlark::ui {

namespace {

// The authorised-always status of the Location permission.
constexpr int kLocationAuthorizedAlways = 3;

QString tr(const char* text) {
    return QCoreApplication::translate("IslandPeek", text);
}

// A pending start is named before a running session: the user asked for something new.
PeekLines::State stateOf(const PeekInputs& inputs) {
    if (inputs.isStarting) {
        return PeekLines::State::starting;
    }
    return inputs.isActive ? PeekLines::State::active : PeekLines::State::idle;
}

QString sublineOf(const PeekInputs& inputs, const QLocale& locale) {
    QStringList parts;
    // The end time appears only while a session is both known and active.
    if (inputs.session && inputs.isActive) {
        parts.append(tr("Ends at %1").arg(text::shortTimeOfDay(inputs.session->endsAt, locale)));
    }
    if (inputs.batteryPercent) {
        const QString percent = QString::number(*inputs.batteryPercent);
        // Charging uses a translated phrase; otherwise the plain percentage such as "80%" is
        // shown.
        parts.append(inputs.isCharging ? tr("%1% charging").arg(percent)
                                       : percent + QLatin1Char('%'));
    }
    // An absent status counts as authorised; any present value other than 3 does not.
    const bool locationAuthorized =
        !inputs.locationStatus || *inputs.locationStatus == kLocationAuthorizedAlways;
    const auto wifi = WiFiStatusName::display(inputs.wifiSSID, locationAuthorized);
    if (wifi && !wifi->isEmpty()) {
        parts.append(*wifi);
    }
    // Parts are joined with a middle dot; with none the subline is empty.
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace

double PeekLines::ringFractionAt(const PeekInputs::SessionTimes& session, runtime::WallTime now) {
    const double length = (session.endsAt - session.startedAt).count();
    // A zero or negative length returns 0 rather than dividing by it.
    if (length <= 0) {
        return 0;
    }
    // For a 60-minute session with 15 minutes left the ring is 0.25; past the end it clamps to 0,
    // and before the start to 1.
    return std::clamp((session.endsAt - now).count() / length, 0.0, 1.0);
}

PeekLines PeekLines::at(const PeekInputs& inputs, runtime::WallTime now, const QLocale& locale) {
    PeekLines lines;
    lines.state = stateOf(inputs);
    switch (lines.state) {
    case State::starting:
        lines.orb = OrbPhase::loading;
        lines.band = tr("Starting…");
        lines.headline = tr("Starting…");
        break;
    case State::active:
        lines.orb = OrbPhase::awake;
        lines.band = tr("Awake");
        lines.headline = inputs.countdownText;
        lines.headlineIsCountdown = true;
        break;
    // Idle sets no orb or band, so both keep their defaults.
    case State::idle:
        lines.headline = tr("Idle");
        break;
    }
    lines.subline = sublineOf(inputs, locale);

    // The ring asks whether a session runs before whether a start is pending: a running session
    // with a new start pending still shows how much of it is left.
    if (inputs.isActive && inputs.session) {
        lines.ringFraction = ringFractionAt(*inputs.session, now);
    } else if (lines.state == State::idle) {
        lines.capsule = inputs.defaultPresetLabel;
    }

    // A notice outranks a detail and is flagged as a notice; only an idle state falls back to the
    // prompt with the default preset's label.
    if (!inputs.notices.isEmpty()) {
        lines.smartLine = SmartLine{inputs.notices.front(), true};
    } else if (!inputs.details.isEmpty()) {
        lines.smartLine = SmartLine{inputs.details.front(), false};
    } else if (lines.state == State::idle) {
        lines.smartLine =
            SmartLine{tr("Click to stay awake %1").arg(inputs.defaultPresetLabel), false};
    }
    return lines;
}

} // namespace wyndlark::ui
