/*
 * Builds the short status strings from plain values: each function gathers the parts that apply
 * into a list and joins them with the middle-dot separator, or returns nothing when no part
 * applies. The machine line always starts with the lid and reuses the battery and Wi-Fi pieces,
 * while the actions, agent and throttle lines are optional. All wording goes through the
 * translator under the StatusLines context; the wattage figure is the only part that does not.
 */
#include "app/ui/panel/StatusLines.h"

#include "app/network/FailoverMachine.h"

#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <iterator>

namespace wyndlark::ui {

namespace {

const QString kJoin = QStringLiteral(" \u00B7 ");
const QString kWarningMark = QStringLiteral("\u26A0 ");

QString tr(const char* text) {
    return QCoreApplication::translate("StatusLines", text);
}

} // namespace

QString StatusLines::machine(bool lidClosed, std::optional<double> watts,
                             const std::optional<QString>& wifiSSID,
                             std::optional<int> batteryPercent, bool isCharging) {
    QStringList parts{lidClosed ? tr("Lid: closed") : tr("Lid: open")};
    if (watts) {
        // Not localized: a figure read off the battery, with the sign it was read with, rounded
        // as printf's "%.1f" rounds it.
        char figure[64];
        // to_chars writes no terminator, so the end pointer it returns sets the length; for
        // example -12.345 becomes "-12.3" and the part reads "-12.3 W".
        const auto written = std::to_chars(std::begin(figure), std::end(figure), *watts,
                                           std::chars_format::fixed, 1);
        parts << QString::fromLatin1(figure, written.ptr - figure) + QStringLiteral(" W");
    }
    if (batteryPercent) {
        parts << battery(*batteryPercent, isCharging);
    }
    if (wifiSSID && !wifiSSID->isEmpty()) {
        parts << wifi(*wifiSSID);
    }
    return parts.join(kJoin);
}

QString StatusLines::battery(int percent, bool isCharging) {
    return isCharging ? tr("%1% charging").arg(percent) : QString::number(percent) + u'%';
}

QString StatusLines::wifi(const QString& shownName) {
    return tr("Wi-Fi: ") + shownName;
}

QString StatusLines::separator() {
    return kJoin;
}

std::optional<QString> StatusLines::actions(int frozenCount, bool dockerPaused,
                                            std::optional<runtime::Seconds> lastGap) {
    QStringList parts;
    // One app takes the singular wording and more take the plural; zero or a negative count adds
    // nothing.
    if (frozenCount == 1) {
        parts << tr("1 app frozen");
    } else if (frozenCount > 1) {
        parts << tr("%1 apps frozen").arg(frozenCount);
    }
    if (dockerPaused) {
        parts << tr("Docker paused");
    }
    // A zero gap is left out just like an absent one.
    if (lastGap && lastGap->count() > 0) {
        parts << tr("last gap ") + FailoverMachine::humanGap(*lastGap);
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(kJoin);
}

std::optional<QString> StatusLines::agentMode(bool sessionActive, const Config& config) {
    if (!sessionActive || !config.endWhenAgentsIdle) {
        return std::nullopt;
    }
    // The stored minutes are held to 5 through 120, so 3 is shown as 5 and 200 as 120.
    const qint64 minutes = std::clamp<qint64>(config.agentIdleMinutes, 5, 120);
    return tr("Agent mode: ends after %1 min idle").arg(minutes);
}

std::optional<QString> StatusLines::throttleWarning(const QStringList& names) {
    switch (names.size()) {
    case 0:
        return std::nullopt;
    case 1:
        return kWarningMark + tr("%1 is throttled").arg(names.front());
    case 2:
        return kWarningMark + tr("%1 and %2 are throttled").arg(names[0], names[1]);
    default:
        // With three or more names, all but the last are joined by ", " into %1: ["A","B","C"]
        // gives "A, B, and C are throttled".
        return kWarningMark +
               tr("%1, and %2 are throttled")
                   .arg(names.first(names.size() - 1).join(QStringLiteral(", ")), names.back());
    }
}

} // namespace wyndlark::ui
