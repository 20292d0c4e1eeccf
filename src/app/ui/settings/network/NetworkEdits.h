#pragma once

#include "app/state/Config.h"

#include <QString>
#include <optional>

namespace wyndlark::ui {

// The network section's rules and its edits of the configuration, on a copy. Pure.
class NetworkEdits {
public:
    NetworkEdits() = delete;

    // Whether a network name that does not say "iPhone" is the hotspot of an Android phone: after
    // trimming and lower-casing, it contains "androidap" or starts with a maker's or model's name.
    [[nodiscard]] static bool looksLikeAndroidHotspot(const QString& name);
    // Whether the automatic pick takes the current network as the hotspot: only while none is
    // configured; a name with "iPhone" on any path, an Android-looking one only on a metered one.
    // `configured` is the hotspot name as stored.
    [[nodiscard]] static bool picksHotspot(const QString& configured, const QString& current,
                                           bool metered);
    // The Wi-Fi name as the section offers it: trimmed, none when empty.
    [[nodiscard]] static std::optional<QString> currentNetwork(const std::optional<QString>& ssid);
    // Whether "Use this network" is offered: a current network other than the configured one.
    [[nodiscard]] static bool offersCurrentNetwork(const std::optional<QString>& current,
                                                   const Config& config);

    // The outage length in whole seconds, the fraction dropped. A length past what an int holds
    // (a hand-edited config.json) is held at its limit instead of overflowing.
    [[nodiscard]] static int nudgeSeconds(const Config& config);
    static void setNudgeSeconds(Config& config, int seconds);

    // Adds the typed target, trimmed of spaces and tabs, unless listed already. False when there
    // is nothing to add: the typed text then stays.
    [[nodiscard]] static bool addTmuxTarget(Config& config, const QString& typed);
    // Drops every entry equal to `target`.
    static void removeTmuxTarget(Config& config, const QString& target);
    // The typed target as it would be added.
    [[nodiscard]] static QString trimmedTarget(const QString& typed);
};

} // namespace wyndlark::ui
