#pragma once

#include "runtime/Clock.h"

#include <QLocale>
#include <QString>

// Times of day as people read them in the views and notifications, in their own locale.
namespace wyndlark::text {

// A time format without its seconds: the seconds field goes with the separator before it
// ("HH:mm:ss" gives "HH:mm", "h:mm:ss AP" gives "h:mm AP"), and so do a fraction of a second and
// a unit written after either ("H 'h' mm 'min' ss 's'" gives "H 'h' mm 'min'").
[[nodiscard]] QString withoutSeconds(const QString& timeFormat);

// `time` as a local time of day, without a date, in the locale's short style without seconds:
// "15:21", "3:21 PM". The toolkit's short style carries the seconds in some locales (the C
// locale's is "HH:mm:ss"), and a time a person reads at a glance never needs them.
[[nodiscard]] QString shortTimeOfDay(runtime::WallTime time, const QLocale& locale);

} // namespace wyndlark::text
