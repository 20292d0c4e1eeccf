/*
 * Copies the panel source's live values into a plain snapshot and derives from it the texts, flags
 * and fractions the panel draws. read pulls the session times, the starting flag, the countdown,
 * the update screen, the battery, the Wi-Fi name, the Location status and the details in one pass.
 * The derived methods then use only those fields, so one snapshot gives the same answers until the
 * next read, apart from the date passed to the time-dependent ones. Whether a session exists and
 * whether a start is in flight together choose between the idle, starting and running wording.
 */
#include "app/ui/panel/PanelSnapshot.h"

#include "app/network/LocationPermission.h"
#include "app/shell/status/StatusSource.h"
#include "app/shell/updates/UpdateCoordinator.h"
#include "app/ui/components/PanelPresets.h"
#include "app/ui/panel/PanelSource.h"
#include "app/ui/panel/StatusLines.h"
#include "app/ui/panel/WiFiStatusName.h"
#include "runtime/ShortTime.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace wyndlark::ui {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("wyndlark::ui::PanelView", text);
}

} // namespace

// Without an update coordinator or a Location permission object, the matching fields stay absent,
// and the later methods read that as "no update screen" and "treated as authorized".
PanelSnapshot PanelSnapshot::read(const PanelSource& source, double selected) {
    PanelSnapshot snapshot;
    if (const auto session = source.session()) {
        snapshot.session = SessionTimes{session->startedAt, session->endsAt};
    }
    snapshot.isStarting = source.isStarting();
    snapshot.countdownText = source.countdownText();
    if (const UpdateCoordinator* updates = source.updates()) {
        snapshot.updateScreen = updates->screen();
    }
    const StatusSource& status = source.status();
    snapshot.batteryPercent = status.batteryPercent();
    snapshot.isCharging = status.isCharging();
    snapshot.wifiSSID = status.wifiSSID();
    if (const LocationPermission* location = source.location()) {
        snapshot.location = location->authorizationStatus();
    }
    snapshot.details = source.details();
    snapshot.selected = selected;
    return snapshot;
}

// A positive default is returned as it is, without checking it against the configured presets.
double PanelSnapshot::initialSelection(const Config& config) {
    if (config.defaultPreset > 0) {
        return config.defaultPreset;
    }
    // A default of 0 or less would select no segment and start a session nobody chose.
    const std::vector<double> segments =
        PanelPresets::segments(config.presets, config.defaultPreset);
    // With no segment offered this gives 0, which keeps canStart false.
    return segments.empty() ? 0 : segments.front();
}

// Both screens need the absence of a session, so a running session always keeps its timer
// controls.
bool PanelSnapshot::showsUpdateCard() const {
    return !isActive() && updateScreen &&
           (*updateScreen == UpdateRules::Screen::updating ||
            *updateScreen == UpdateRules::Screen::outdated);
}

// The order sets the precedence: an installing update while idle outranks Starting, and Starting
// outranks Awake, so a start in flight reads Starting even when a session is already present.
QString PanelSnapshot::statusText() const {
    if (!isActive() && updateScreen == UpdateRules::Screen::updating) {
        return tr("Updating");
    }
    if (isStarting) {
        return tr("Starting");
    }
    return isActive() ? tr("Awake") : tr("Idle");
}

// A start in flight, or an installing update with no session, shows the loading orb; otherwise the
// presence of a session alone decides.
OrbPhase PanelSnapshot::orbPhase() const {
    if (isStarting) {
        return OrbPhase::loading;
    }
    if (!isActive() && updateScreen == UpdateRules::Screen::updating) {
        return OrbPhase::loading;
    }
    return isActive() ? OrbPhase::awake : OrbPhase::idle;
}

// A running session does not block this; selected > 0 rules out the 0 that initialSelection gives
// when no preset can be picked.
bool PanelSnapshot::canStart() const {
    return !isStarting && selected > 0;
}

bool PanelSnapshot::offersQuit() const {
    return !isActive() && !isStarting;
}

// Example: a 3600 s session with 900 s left gives 0.25. A length that is zero, negative or NaN, or
// a date at or past the end, gives 0, and a date before the start is capped at 1.
double PanelSnapshot::ringFraction(runtime::WallTime date) const {
    if (!session) {
        return 0;
    }
    const double total = (session->endsAt - session->startedAt).count();
    if (!(total > 0)) {
        return 0;
    }
    const double remaining = (session->endsAt - date).count();
    if (!(remaining > 0)) {
        return 0;
    }
    return std::min(remaining / total, 1.0);
}

// Starting also shows the countdown, which is "Starting…" when no session exists yet.
QString PanelSnapshot::ringTitle(const QLocale& locale) const {
    if (!isActive() && !isStarting) {
        return PanelPresets::label(selected, locale);
    }
    return countdownText;
}

QString PanelSnapshot::ringCaption() const {
    return isActive() || isStarting ? tr("left") : tr("selected");
}

// Without a session the end is projected from date plus the picked preset, so the idle line moves
// forward with the clock.
runtime::WallTime PanelSnapshot::endTime(runtime::WallTime date) const {
    return session ? session->endsAt : date + runtime::Seconds(selected);
}

QString PanelSnapshot::shortTime(runtime::WallTime date, const QLocale& locale) const {
    return text::shortTimeOfDay(endTime(date), locale);
}

QString PanelSnapshot::endsLine(runtime::WallTime date, const QLocale& locale) const {
    return (isActive() ? tr("Ends at %1") : tr("Would end at %1")).arg(shortTime(date, locale));
}

// Example: 80 % while charging, with Wi-Fi "Home" and the separator " · ", gives "80% charging ·
// Home". The fallback sentence appears only when neither the battery nor a shown Wi-Fi name is
// known.
QString PanelSnapshot::detailLine(const QString& separator) const {
    QStringList parts;
    if (batteryPercent) {
        const QString percent = QString::number(*batteryPercent);
        parts.append(isCharging ? tr("%1% charging").arg(percent) : percent + QLatin1Char('%'));
    }
    if (const auto wifi = wifiShown()) {
        parts.append(*wifi);
    }
    if (!parts.isEmpty()) {
        return parts.join(separator);
    }
    return isActive() ? tr("The Mac stays awake with the lid closed")
                      : tr("Nothing is holding the Mac awake");
}

// Without a Location permission object the name counts as authorized. An empty result counts as no
// name, so detailLine never adds an empty part.
std::optional<QString> PanelSnapshot::wifiShown() const {
    const bool locationAuthorized =
        !location || *location == platform::LocationAuthorization::authorizedAlways;
    auto wifi = WiFiStatusName::display(wifiSSID, locationAuthorized);
    if (wifi && wifi->isEmpty()) {
        wifi.reset();
    }
    return wifi;
}

QStringList PanelSnapshot::shownDetails() const {
    // The parts of the machine line that the detail line tells already, as that line writes them.
    QStringList told;
    if (batteryPercent) {
        told.append(StatusLines::battery(*batteryPercent, isCharging));
    }
    if (const auto wifi = wifiShown()) {
        told.append(StatusLines::wifi(*wifi));
    }
    QStringList shown;
    for (const QString& line : details) {
        // Each detail is split on the separator the status lines use, and a detail whose every
        // part is already told is dropped entirely.
        QStringList parts = line.split(StatusLines::separator());
        parts.removeIf([&told](const QString& part) { return told.contains(part); });
        if (!parts.isEmpty()) {
            shown.append(parts.join(StatusLines::separator()));
        }
    }
    return shown;
}

std::optional<QString> PanelSnapshot::updateReadyLine() const {
    // The line appears only while a session runs and the update is waiting for it to end; at any
    // other time it is absent.
    if (isActive() && updateScreen == UpdateRules::Screen::afterSession) {
        return tr("An update is ready. It installs when this session ends.");
    }
    return std::nullopt;
}

// During a session the spoken time left is computed from endsAt and floored at 0. While only
// starting, it falls back to the countdown text. The sentence, the detail line joined with commas
// and the shown details are passed together to spokenLabel.
QString PanelSnapshot::timerAccessibility(runtime::WallTime date, const QLocale& locale) const {
    const QString time = shortTime(date, locale);
    QString sentence;
    if (isActive() || isStarting) {
        const QString spoken =
            session ? PanelPresets::spokenDuration(std::max((session->endsAt - date).count(), 0.0),
                                                   locale)
                    : countdownText;
        sentence = tr("Time left %1. Ends at %2").arg(spoken, time);
    } else {
        sentence = tr("No session. With %1 it would end at %2")
                       .arg(PanelPresets::label(selected, locale), time);
    }
    return PanelPresets::spokenLabel(QStringList{sentence, detailLine(QStringLiteral(", "))} +
                                     shownDetails());
}

QString PanelSnapshot::startHint(const QLocale& locale) const {
    return tr("Keeps the Mac awake for %1").arg(PanelPresets::label(selected, locale));
}

QString PanelSnapshot::addTitle(const QLocale& locale) const {
    return tr("Add %1").arg(PanelPresets::label(selected, locale));
}

QString PanelSnapshot::pickerLabel() const {
    return isActive() ? tr("Extend by") : tr("Duration");
}

} // namespace wyndlark::ui
