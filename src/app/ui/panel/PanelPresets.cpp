/*
 * Turns a length in seconds into a short hours-and-minutes label, with each unit's text taken from
 * the translation table and its number formatted by the given locale.
 */
#include "app/ui/panel/PanelPresets.h"

#include <QCoreApplication>
#include <cmath>

namespace wyndlark::ui {

QString PanelPresets::label(double seconds, const QLocale& locale) {
    // Example: 5400 s gives 90 minutes, so hours 1 and rest 30, read as "1h 30m"; 89 s rounds to 1
    // minute, and 29 s to 0, shown as "0m".
    const auto minutes = static_cast<long long>(std::llround(seconds / 60));
    const long long hours = minutes / 60;
    const long long rest = minutes % 60;
    const QString hoursText =
        QCoreApplication::translate("PanelPresets", "%1h").arg(locale.toString(hours));
    const QString minutesText =
        QCoreApplication::translate("PanelPresets", "%1m").arg(locale.toString(rest));
    if (hours != 0 && rest != 0) {
        return hoursText + QLatin1Char(' ') + minutesText;
    }
    // With both zero the formatter still shows the smallest unit.
    return hours != 0 ? hoursText : minutesText;
}

} // namespace wyndlark::ui
