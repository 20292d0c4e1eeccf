/*
 * Applies the session section's preset edits to a Config the caller passes in, and formats lengths
 * for the chips; nothing is kept here.
 */
#include "app/ui/settings/PresetEdits.h"

#include "app/session/SessionMath.h"
#include "app/ui/components/DurationParser.h"

#include <algorithm>

namespace wyndlark::ui {

QString PresetEdits::compactLabel(double seconds) {
    return SessionMath::formatRemaining(seconds).remove(QLatin1Char(' '));
}

std::optional<PresetEdits::Added> PresetEdits::add(Config& config, const QString& typed) {
    const std::optional<double> seconds = DurationParser::seconds(typed);
    if (!seconds) {
        return std::nullopt;
    }
    // Strictly greater, so a length equal to the maximum is accepted.
    if (*seconds > config.maxDuration) {
        return Added{QStringLiteral("Presets cannot exceed ") + compactLabel(config.maxDuration) +
                         QStringLiteral("."),
                     false};
    }
    // Exact double comparison; a duplicate is skipped, yet the result still clears the field.
    if (std::ranges::find(config.presets, *seconds) == config.presets.end()) {
        config.presets.push_back(*seconds);
        std::ranges::sort(config.presets);
    }
    return Added{std::nullopt, true};
}

void PresetEdits::remove(Config& config, double seconds) {
    std::erase(config.presets, seconds);
}

} // namespace wyndlark::ui
