#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

namespace wyndlark::ui {

// The texts and choices made from preset lengths (seconds): the short label of a length, the
// handful of presets the panel offers, and the spoken forms of a remaining time.
class PanelPresets {
public:
    PanelPresets() = delete;

    // Rounded to whole minutes, in hours and minutes only: "1h 30m", "24h", "0m".
    [[nodiscard]] static QString label(double seconds, const QLocale& locale);
    // The positive presets and the default, ascending; from five on, the default and the three
    // presets nearest to it (of two as near, the smaller), or the four smallest when the default
    // is not positive.
    [[nodiscard]] static std::vector<double> segments(const std::vector<double>& presets,
                                                      double defaultPreset);
    // In words, rounded up: "1 hour, 30 minutes" from an hour on (in whole minutes), "4 minutes,
    // 5 seconds" below.
    [[nodiscard]] static QString spokenDuration(double seconds, const QLocale& locale);
    // The parts without their surrounding periods and spaces, empty ones dropped, joined by ". ".
    [[nodiscard]] static QString spokenLabel(const QStringList& parts);
};

} // namespace wyndlark::ui
