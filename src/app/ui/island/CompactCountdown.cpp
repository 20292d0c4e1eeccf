/*
 * Works out the time left until a session's end and shortens it to a few characters for the space
 * beside the notch.
 */
#include "app/ui/island/CompactCountdown.h"

#include <cmath>

namespace wyndlark::ui {

runtime::Seconds CompactCountdown::remaining(std::optional<runtime::WallTime> endsAt,
                                             runtime::WallTime now) {
    // A missing end, or an end already reached, gives zero rather than a negative duration.
    if (!endsAt || *endsAt <= now) {
        return runtime::Seconds(0);
    }
    return *endsAt - now;
}

QString CompactCountdown::text(runtime::Seconds remaining) {
    // Rounded up first, so 59.2 s shows as 60 s, which is "1m", rather than "59s".
    const double seconds = std::ceil(remaining.count());
    if (seconds < 0) {
        return QStringLiteral("0s");
    }
    if (seconds < 60) {
        return QString::number(static_cast<int>(seconds)) + QLatin1Char('s');
    }
    if (seconds < 3600) {
        // Minutes are truncated: 119 s gives "1m".
        return QString::number(static_cast<int>(seconds / 60)) + QLatin1Char('m');
    }
    const double hours = std::floor(seconds / 3600);
    // Hours are formatted from the double with no decimals, so this branch converts no large value
    // to int.
    const QString hoursText = QString::number(hours, 'f', 0) + QLatin1Char('h');
    const double minutes = std::floor(std::fmod(seconds, 3600) / 60);
    // From 36000 s (ten hours) on, the minutes are dropped; an exact hour such as 7200 s also
    // gives "2h".
    if (seconds >= 36000 || minutes < 1) {
        return hoursText;
    }
    // Example: 3900 s gives 1 hour and floor(300 / 60) = 5 minutes, so "1h5".
    return hoursText + QString::number(static_cast<int>(minutes));
}

} // namespace wyndlark::ui
