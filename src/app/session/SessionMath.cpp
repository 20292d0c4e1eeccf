/*
 * Turns seconds into the session's coarse remaining text and its ticking countdown, and a delay
 * into message text. Both time formats first go through wholeSeconds. It maps zero, negative and
 * NaN input to 0 and caps the value before converting. The remaining text truncates to whole
 * minutes, while the countdown rounds up to whole seconds.
 */
#include "app/session/SessionMath.h"

#include "runtime/Text.h"

#include <cmath>
#include <cstdint>

namespace wyndlark {

namespace {

// Far beyond any session (over 30,000 years), and small enough to convert without overflow.
constexpr double kLongest = 1e12;

std::int64_t wholeSeconds(double seconds, double (*round)(double)) {
    // NaN compares false, so it counts as none too.
    if (!(seconds > 0)) {
        return 0;
    }
    // Capped at kLongest before the cast, so even infinity stays inside the int64 range. Example:
    // 90.7 gives 90 with trunc and 91 with ceil.
    return static_cast<std::int64_t>(round(std::fmin(seconds, kLongest)));
}

QString twoDigits(std::int64_t value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString SessionMath::formatRemaining(double seconds) {
    // Example: 5430 s gives 90 minutes, "1h 30m". 59.9 s gives 0 minutes, "<1m".
    const std::int64_t minutes = wholeSeconds(seconds, std::trunc) / 60;
    if (minutes < 1) {
        return QStringLiteral("<1m");
    }
    if (minutes >= 1440) {
        const std::int64_t days = minutes / 1440;
        // Example: 1530 minutes gives 1 day and 90 % 1440 / 60 = 1 hour, "1d 1h"; the 30 leftover
        // minutes are dropped.
        const std::int64_t hours = (minutes % 1440) / 60;
        return hours == 0 ? QStringLiteral("%1d").arg(days)
                          : QStringLiteral("%1d %2h").arg(days).arg(hours);
    }
    if (minutes >= 60) {
        const std::int64_t hours = minutes / 60;
        const std::int64_t rest = minutes % 60;
        return rest == 0 ? QStringLiteral("%1h").arg(hours)
                         : QStringLiteral("%1h %2m").arg(hours).arg(rest);
    }
    return QStringLiteral("%1m").arg(minutes);
}

QString SessionMath::formatCountdown(double remaining, CountdownShape shape) {
    const std::int64_t s = wholeSeconds(remaining, std::ceil);
    const QString minutesAndSeconds =
        twoDigits((s / 60) % 60) + QLatin1Char(':') + twoDigits(s % 60);
    switch (shape) {
    case CountdownShape::minutes:
        // The minutes shape does not wrap at 60: 3725 s gives "62:05".
        return twoDigits(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
    case CountdownShape::days:
        // Under a day, the days shape falls through to the hours layout: 3725 s gives "1:02:05".
        if (s >= 86400) {
            return QStringLiteral("%1d %2:").arg(s / 86400).arg((s % 86400) / 3600) +
                   minutesAndSeconds;
        }
        break;
    case CountdownShape::hours:
        break;
    }
    // Hours are not capped: 90000 s gives "25:00:00".
    return QStringLiteral("%1:").arg(s / 3600) + minutesAndSeconds;
}

QString SessionMath::formatDelay(runtime::Seconds delay) {
    return text::describe(delay.count()) + QStringLiteral(" seconds");
}

} // namespace wyndlark
