/*
 * Tests text::withoutSeconds, which strips seconds from a Qt time format, and
 * text::shortTimeOfDay, which formats a wall time in a locale's short style without seconds.
 * Formats are checked against fixed expected strings; locales are checked through relations, since
 * each locale words times its own way.
 */
#include "runtime/ShortTime.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace wyndlark;

TEST(ShortTime, ATimeFormatLosesItsSecondsWithWhatBelongsToThem) {
    // Traced: the seconds go together with their separator, their fraction ("zzz") and their own
    // quoted label; quoted text elsewhere stays; leading seconds take the separator after them;
    // formats without seconds and the empty format are returned unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {"HH:mm:ss", "HH:mm"},
        {"h:mm:ss AP", "h:mm AP"},
        {"HH:mm:ss.zzz", "HH:mm"},
        {"H 'h' mm 'min' ss 's'", "H 'h' mm 'min'"},
        {"'It''s' HH:mm:ss t", "'It''s' HH:mm t"},
        {"ss:HH:mm", "HH:mm"},
        {"h:mm AP", "h:mm AP"},
        {"HH'h'mm", "HH'h'mm"},
        {"", ""},
    };
    for (const auto& [format, expected] : cases) {
        EXPECT_EQ(text::withoutSeconds(format), expected) << format.toStdString();
    }
}

// The C locale's own short style is "HH:mm:ss". No locale shows the seconds, and every one still
// shows the minutes.
TEST(ShortTime, TheShortTimeOfDayShowsNoSecondsInAnyLocale) {
    // Builds a wall time from a local date and time of day.
    const auto at = [](QTime time) {
        return runtime::wallTime(
            static_cast<double>(QDateTime(QDate(2027, 1, 15), time).toSecsSinceEpoch()));
    };
    EXPECT_EQ(text::shortTimeOfDay(at(QTime(15, 21, 16)), QLocale::c()), "15:21");
    EXPECT_EQ(text::shortTimeOfDay(at(QTime(15, 21, 16)),
                                   QLocale(QLocale::English, QLocale::UnitedStates)),
              "3:21 PM");
    // For every locale, a time 16 s past the minute reads the same as the minute itself, yet
    // differs from one minute later.
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        const QString shown = text::shortTimeOfDay(at(QTime(15, 21, 16)), locale);
        EXPECT_EQ(shown, text::shortTimeOfDay(at(QTime(15, 21)), locale))
            << locale.name().toStdString();
        EXPECT_NE(shown, text::shortTimeOfDay(at(QTime(15, 22, 16)), locale))
            << locale.name().toStdString();
    }
}
