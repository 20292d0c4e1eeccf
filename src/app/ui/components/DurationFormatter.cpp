/*
 * Splits a signed count of seconds across the allowed units, from largest to smallest, and joins
 * the non-zero parts. unitText supplies each part's translatable wording, and format decides the
 * counts, the separator and the sign.
 */
#include "app/ui/components/DurationFormatter.h"

#include <QStringList>
#include <array>

namespace wyndlark::ui {

namespace {

struct UnitSize {
    DurationFormatter::Unit unit;
    std::uint64_t seconds;
};

// The table runs from largest to smallest. The greedy division in format depends on this order,
// and so does its tracking of the smallest allowed unit.
constexpr std::array<UnitSize, 4> kUnits{{{DurationFormatter::days, 86400},
                                          {DurationFormatter::hours, 3600},
                                          {DurationFormatter::minutes, 60},
                                          {DurationFormatter::seconds, 1}}};

} // namespace

QString DurationFormatter::unitText(Unit unit, std::uint64_t count, Width width,
                                    const QLocale& locale) {
    const QString n = locale.toString(static_cast<qulonglong>(count));
    if (width == Width::narrow) {
        switch (unit) {
        case days:
            return tr("%1d").arg(n);
        case hours:
            return tr("%1h").arg(n);
        case minutes:
            return tr("%1m").arg(n);
        case seconds:
            // The seconds case breaks out to the return below, so that every path ends in a
            // return.
            break;
        }
        return tr("%1s").arg(n);
    }
    const bool one = count == 1;
    switch (unit) {
    case days:
        return one ? tr("%1 day").arg(n) : tr("%1 days").arg(n);
    case hours:
        return one ? tr("%1 hour").arg(n) : tr("%1 hours").arg(n);
    case minutes:
        return one ? tr("%1 minute").arg(n) : tr("%1 minutes").arg(n);
    case seconds:
        break;
    }
    return one ? tr("%1 second").arg(n) : tr("%1 seconds").arg(n);
}

QString DurationFormatter::format(std::int64_t totalSeconds, unsigned units, Width width,
                                  const QLocale& locale) {
    // The magnitude unsigned, so that the most negative value has one too.
    std::uint64_t rest = totalSeconds < 0 ? 0 - static_cast<std::uint64_t>(totalSeconds)
                                          : static_cast<std::uint64_t>(totalSeconds);
    QStringList parts;
    Unit smallest = seconds;
    // For example, 5400 seconds with hours and minutes allowed gives 1 hour with 1800 left over,
    // then 30 minutes with 0 left over. The narrow result is "1h 30m". With only minutes allowed
    // it is "90m".
    for (const auto& [unit, size] : kUnits) {
        if ((units & unit) == 0) {
            continue;
        }
        smallest = unit;
        const std::uint64_t count = rest / size;
        rest %= size;
        if (count != 0) {
            parts.append(unitText(unit, count, width, locale));
        }
    }
    if (parts.isEmpty()) {
        // An empty mask leaves smallest at seconds, which gives "0s".
        return unitText(smallest, 0, width, locale);
    }
    const QString joined =
        parts.join(width == Width::narrow ? QStringLiteral(" ") : QStringLiteral(", "));
    // The sign is added only when some part is non-zero. For example, -30 seconds with only
    // minutes allowed reads "0m", with no minus sign.
    return totalSeconds < 0 ? QStringLiteral("-") + joined : joined;
}

} // namespace wyndlark::ui
