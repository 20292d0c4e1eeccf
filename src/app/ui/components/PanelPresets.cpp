/*
 * Turns preset lengths in seconds into the panel's labels, its choice of presets and spoken
 * remaining times. Every duration that becomes an integer first goes through wholeSeconds, which
 * turns NaN into 0 and clamps to ±9e18 so the int64 conversion stays defined. The result then goes
 * to DurationFormatter with a mask of units and a width. segments works apart from the text
 * functions: it filters, sorts and de-duplicates the presets before choosing at most four.
 */
#include "app/ui/components/PanelPresets.h"

#include "app/ui/components/DurationFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wyndlark::ui {

namespace {

// Lengths are finite and far inside 64 bits of seconds; anything else (NaN, an infinity, 1e300)
// is brought into range before it becomes an integer, whose conversion would be undefined.
constexpr double kLargestSeconds = 9.0e18;

std::int64_t wholeSeconds(double seconds) {
    // NaN is tested first because std::clamp works by comparing, every comparison with NaN is
    // false, and NaN would come back unchanged.
    if (std::isnan(seconds)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::clamp(seconds, -kLargestSeconds, kLargestSeconds));
}

} // namespace

QString PanelPresets::label(double seconds, const QLocale& locale) {
    // std::round takes halves away from zero.
    const double minutes = std::round(seconds / 60.0);
    // Example: 5430 s is 90.5 minutes, rounded to 91, so whole is 5460 and the label reads one
    // hour and 31 minutes. minutes is NaN only when seconds is, and an infinite minutes stays
    // infinite when multiplied and is clamped.
    const std::int64_t whole = wholeSeconds(std::isnan(minutes) ? 0.0 : minutes * 60.0);
    return DurationFormatter::format(whole - whole % 60,
                                     DurationFormatter::hours | DurationFormatter::minutes,
                                     DurationFormatter::Width::narrow, locale);
}

std::vector<double> PanelPresets::segments(const std::vector<double>& presets,
                                           double defaultPreset) {
    std::vector<double> values;
    for (const double preset : presets) {
        // The test is false for NaN, so NaN, zero and negative presets are all dropped.
        if (preset > 0) {
            values.push_back(preset);
        }
    }
    if (defaultPreset > 0) {
        values.push_back(defaultPreset);
    }
    std::ranges::sort(values);
    // std::unique removes only adjacent equal values, so the sort has to come first; a default
    // equal to a preset collapses into a single entry.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.size() <= 4) {
        return values;
    }
    // Written as a negated test so that a NaN default also takes the four-smallest branch.
    if (!(defaultPreset > 0)) {
        values.resize(4);
        return values;
    }
    // Example: values 60, 300, 600, 900, 1800, 3600 with default 900 leave others at distances
    // 840, 600, 300, 900, 2700. Sorted by distance they are 600, 300, 60, 1800; the first three
    // are kept, 900 is added, and the result is 60, 300, 600, 900.
    std::vector<double> others;
    std::ranges::copy_if(values, std::back_inserter(others),
                         [&](double value) { return value != defaultPreset; });
    // Stable over the ascending list: of two values as near, the smaller stays first.
    std::ranges::stable_sort(others, {},
                             [&](double value) { return std::abs(value - defaultPreset); });
    others.resize(std::min<std::size_t>(others.size(), 3));
    others.push_back(defaultPreset);
    // Sorted again because the nearness order left the values out of ascending order.
    std::ranges::sort(others);
    return others;
}

QString PanelPresets::spokenDuration(double seconds, const QLocale& locale) {
    // Rounded up, then floored at zero: 4.2 s becomes 5 s, and negative or NaN input gives 0.
    const std::int64_t whole = std::max<std::int64_t>(wholeSeconds(std::ceil(seconds)), 0);
    // From an hour on, the leftover seconds are cut so only whole minutes are spoken: 5430 s
    // becomes 5400 s.
    if (whole >= 3600) {
        return DurationFormatter::format(whole - whole % 60,
                                         DurationFormatter::days | DurationFormatter::hours |
                                             DurationFormatter::minutes,
                                         DurationFormatter::Width::wide, locale);
    }
    return DurationFormatter::format(whole, DurationFormatter::minutes | DurationFormatter::seconds,
                                     DurationFormatter::Width::wide, locale);
}

QString PanelPresets::spokenLabel(const QStringList& parts) {
    QStringList kept;
    for (const auto& part : parts) {
        qsizetype begin = 0;
        qsizetype end = part.size();
        // Only periods and spaces are trimmed, from both ends; a part made only of them is
        // dropped, so it adds no empty sentence to the join.
        const auto trimmed = [](QChar c) { return c == u'.' || c == u' '; };
        while (begin < end && trimmed(part[begin])) {
            ++begin;
        }
        while (end > begin && trimmed(part[end - 1])) {
            --end;
        }
        if (begin < end) {
            kept.append(part.mid(begin, end - begin));
        }
    }
    return kept.join(QStringLiteral(". "));
}

} // namespace wyndlark::ui
