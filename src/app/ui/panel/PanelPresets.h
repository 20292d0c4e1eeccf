#pragma once

#include <QLocale>
#include <QString>

namespace wyndlark::ui {

// The texts the panel and the island give preset lengths.
class PanelPresets {
public:
    // A length rounded to whole minutes (halves away from zero), in hours and minutes with narrow
    // units and the zero unit left out: "1h 30m", "30m", "4h", "24h" (a day is 24 hours). The
    // caller passes a finite length.
    [[nodiscard]] static QString label(double seconds, const QLocale& locale);
};

} // namespace wyndlark::ui
