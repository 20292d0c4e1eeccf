#pragma once

#include "app/state/Config.h"
#include "runtime/Clock.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark::ui {

// The short lines in which the status menu and the panel tell what the machine is doing. Pure.
class StatusLines {
public:
    // The lid, then the battery's power, its charge and the Wi-Fi network, each when known, joined
    // by " · ". `wifiSSID` is the name as it is to be shown (see WiFiStatusName); an empty one is
    // left out. Never empty: the lid is always known.
    [[nodiscard]] static QString machine(bool lidClosed, std::optional<double> watts,
                                         const std::optional<QString>& wifiSSID,
                                         std::optional<int> batteryPercent, bool isCharging);
    // The parts of the machine line that tell the battery's charge and the Wi-Fi network, as
    // that line writes them: "80% charging" or "80%"; "Wi-Fi: " and the shown name.
    [[nodiscard]] static QString battery(int percent, bool isCharging);
    [[nodiscard]] static QString wifi(const QString& shownName);
    // The " · " between the parts of a line.
    [[nodiscard]] static QString separator();
    // What the lid-close actions hold and the last outage the failover saw end; absent when
    // there is none of them.
    [[nodiscard]] static std::optional<QString> actions(int frozenCount, bool dockerPaused,
                                                        std::optional<runtime::Seconds> lastGap);
    // The agent rule of the running session; absent without a session or without the rule.
    [[nodiscard]] static std::optional<QString> agentMode(bool sessionActive, const Config& config);
    // One warning for every throttled browser, named in the order given; absent without any.
    [[nodiscard]] static std::optional<QString> throttleWarning(const QStringList& names);
};

} // namespace wyndlark::ui
