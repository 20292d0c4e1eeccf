#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <cstdint>

namespace wyndlark::ui {

// Writes a whole number of seconds in units: "1h 30m" narrow, "1 hour, 30 minutes" wide. Units
// whose value is zero are left out; a zero length shows the smallest allowed unit ("0m").
class DurationFormatter {
    Q_DECLARE_TR_FUNCTIONS(DurationFormatter)

public:
    enum Unit : unsigned { days = 1, hours = 2, minutes = 4, seconds = 8 };
    enum class Width { narrow, wide };

    // `units` is a combination of `Unit`; the largest allowed unit takes what the smaller ones
    // cannot (two days read "48h" when days are not allowed). A remainder below the smallest
    // allowed unit is dropped.
    [[nodiscard]] static QString format(std::int64_t totalSeconds, unsigned units, Width width,
                                        const QLocale& locale);

private:
    static QString unitText(Unit unit, std::uint64_t count, Width width, const QLocale& locale);
};

} // namespace wyndlark::ui
