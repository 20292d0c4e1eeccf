/*
 * Static helpers that judge Wi-Fi names and change a Config the caller passes in; none of them
 * keeps any state between calls. Names are trimmed before they are compared, so stray spaces in a
 * stored or reported name never decide a result. picksHotspot is the only caller of
 * looksLikeAndroidHotspot. The tmux edits and the field's enable check both go through
 * trimmedTarget, so a target the Add button accepts is exactly the text that gets stored.
 */
#include "app/ui/settings/network/NetworkEdits.h"

#include "runtime/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace wyndlark::ui {

// Example: " Galaxy S23 " becomes "galaxy s23" and matches the "galaxy" prefix. "MyAndroidAP"
// matches through the contains test.
bool NetworkEdits::looksLikeAndroidHotspot(const QString& name) {
    const QString plain = name.trimmed().toLower();
    if (plain.contains(QLatin1String("androidap"))) {
        return true;
    }
    // Only at the start: a name that merely contains a maker's name ("xpixel") is not one.
    static constexpr std::array<const char*, 14> prefixes = {
        "android", "galaxy", "pixel", "redmi", "xiaomi", "poco",   "oneplus",
        "huawei",  "honor",  "moto",  "oppo",  "vivo",   "realme", "nothing phone",
    };
    for (const char* prefix : prefixes) {
        if (plain.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// A configured name made only of spaces counts as none. The "iPhone" test ignores case and reads
// the untrimmed name. Example: configured "", current "Pixel 7", metered false gives false.
bool NetworkEdits::picksHotspot(const QString& configured, const QString& current, bool metered) {
    if (!configured.trimmed().isEmpty()) {
        return false;
    }
    if (current.contains(QLatin1String("iPhone"), Qt::CaseInsensitive)) {
        return true;
    }
    return metered && looksLikeAndroidHotspot(current);
}

std::optional<QString> NetworkEdits::currentNetwork(const std::optional<QString>& ssid) {
    if (!ssid) {
        return std::nullopt;
    }
    QString trimmed = ssid->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

bool NetworkEdits::offersCurrentNetwork(const std::optional<QString>& current,
                                        const Config& config) {
    // The comparison is exact and case-sensitive. Example: current "Home" against a stored " Home
    // " is not offered, because both sides end up as "Home".
    return current && *current != config.hotspotSSID.trimmed();
}

// trunc drops the fraction toward zero: 12.9 gives 12, and -3.7 gives -3. NaN has no int value, so
// it maps to 0. An infinity or 1e12 clamps to 2147483647.
int NetworkEdits::nudgeSeconds(const Config& config) {
    const double seconds = std::trunc(config.nudgeThreshold);
    if (std::isnan(seconds)) {
        return 0;
    }
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(seconds, lowest, highest));
}

void NetworkEdits::setNudgeSeconds(Config& config, int seconds) {
    config.nudgeThreshold = seconds;
}

QString NetworkEdits::trimmedTarget(const QString& typed) {
    return text::trimmedSpacesAndTabs(typed);
}

// True also when the target was already listed, so the caller clears the field even though nothing
// was appended.
bool NetworkEdits::addTmuxTarget(Config& config, const QString& typed) {
    const QString target = trimmedTarget(typed);
    if (target.isEmpty()) {
        return false;
    }
    if (!config.tmuxTargets.contains(target)) {
        config.tmuxTargets.append(target);
    }
    return true;
}

void NetworkEdits::removeTmuxTarget(Config& config, const QString& target) {
    config.tmuxTargets.removeAll(target);
}

} // namespace wyndlark::ui
