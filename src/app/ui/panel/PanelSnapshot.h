#pragma once

#include "app/shell/updates/UpdateRules.h"
#include "app/state/Config.h"
#include "app/ui/orb/OrbPhase.h"
#include "platform/LocationAuthorization.h"
#include "runtime/Clock.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark::ui {

class PanelSource;

// What the panel reads of its source at one redraw, in plain values, with the preset the user
// picked, and the values the panel derives from them. Each derived value is recomputed at every
// redraw; those that depend on the time take it as an argument, so that the timer card can ask
// again every second. Pure; any thread.
struct PanelSnapshot {
    // The running session's times, absent without one.
    struct SessionTimes {
        runtime::WallTime startedAt;
        runtime::WallTime endsAt;
    };

    std::optional<SessionTimes> session;
    bool isStarting = false;
    QString countdownText;
    // The update coordinator's screen; absent without a coordinator.
    std::optional<UpdateRules::Screen> updateScreen;
    std::optional<int> batteryPercent;
    bool isCharging = false;
    std::optional<QString> wifiSSID;
    // Absent without a Location permission object.
    std::optional<platform::LocationAuthorization> location;
    QStringList details;
    // The picked preset, seconds; 0 when none could be picked.
    double selected = 0;

    // What `source` holds now, with `selected` as the picked preset.
    [[nodiscard]] static PanelSnapshot read(const PanelSource& source, double selected);

    // The preset a new panel starts with: the configured default, or, when a hand-edited
    // configuration made it 0 or less, the first preset the picker offers; 0 when it offers none.
    [[nodiscard]] static double initialSelection(const Config& config);

    [[nodiscard]] bool isActive() const { return session.has_value(); }
    // The update card replaces the session controls: no session and an update installing or one
    // that cannot come by itself.
    [[nodiscard]] bool showsUpdateCard() const;
    // "Updating", "Starting", "Awake" or "Idle".
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] OrbPhase orbPhase() const;
    // Start can be pressed: nothing starting and a preset picked.
    [[nodiscard]] bool canStart() const;
    // Quit is offered: no session and nothing starting.
    [[nodiscard]] bool offersQuit() const;
    // The share of the session still to run at `date`, 0 to 1; 0 without a session.
    [[nodiscard]] double ringFraction(runtime::WallTime date) const;
    // The picked preset's label while idle, else the countdown.
    [[nodiscard]] QString ringTitle(const QLocale& locale) const;
    // "left" or "selected".
    [[nodiscard]] QString ringCaption() const;
    // When the session ends, or would end if started at `date`.
    [[nodiscard]] runtime::WallTime endTime(runtime::WallTime date) const;
    // "Ends at 9:41 PM", or "Would end at …" without a session.
    [[nodiscard]] QString endsLine(runtime::WallTime date, const QLocale& locale) const;
    // Battery and Wi-Fi joined by `separator`, or a sentence when neither is known.
    [[nodiscard]] QString detailLine(const QString& separator) const;
    // The details as the card shows them: the battery and the Wi-Fi network are the detail
    // line's to tell, so a part of a detail that tells them again (the machine line's "80%
    // charging", "Wi-Fi: Home") is left out, and a detail left with nothing is not shown.
    [[nodiscard]] QStringList shownDetails() const;
    // The update-ready line, only during a session with an update waiting for its end.
    [[nodiscard]] std::optional<QString> updateReadyLine() const;
    // The timer card in words, for assistive technologies.
    [[nodiscard]] QString timerAccessibility(runtime::WallTime date, const QLocale& locale) const;
    // "Keeps the Mac awake for " and the picked preset's label.
    [[nodiscard]] QString startHint(const QLocale& locale) const;
    // "Add " and the picked preset's label.
    [[nodiscard]] QString addTitle(const QLocale& locale) const;
    // "Extend by" during a session, else "Duration".
    [[nodiscard]] QString pickerLabel() const;

private:
    [[nodiscard]] QString shortTime(runtime::WallTime date, const QLocale& locale) const;
    // The Wi-Fi network as the detail line names it; absent when it names none.
    [[nodiscard]] std::optional<QString> wifiShown() const;
};

} // namespace wyndlark::ui
