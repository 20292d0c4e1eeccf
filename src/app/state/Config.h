#pragma once

#include "app/state/DecodingError.h"
#include "app/state/DurationField.h"
#include "app/state/LidCloseDefaultsChange.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <vector>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// The user's settings (config.json). Reading is tolerant: a missing or null key takes its
// default, so a file from an older release or edited by hand still loads; a value of the wrong
// JSON type fails the whole read, except for defaultFocusField.
struct Config {
    static constexpr const char* jsonTypeName = "Config";

    [[nodiscard]] static const std::vector<double>& defaultPresets();
    [[nodiscard]] static const QStringList& defaultFreezeList();
    [[nodiscard]] static const QStringList& defaultAgentList();

    std::vector<double> presets = defaultPresets(); // seconds
    double defaultPreset = 14400;                   // seconds
    DurationField defaultFocusField = DurationField::hours;
    double maxDuration = 2592000; // seconds; a value below 60 counts as 60
    QStringList freezeList = defaultFreezeList();
    bool freezeAllApps = false;
    bool dockerRule = false;
    bool muteOnLidClose = true;
    bool darkenDisplayOnLidClose = true;
    bool lowPowerOnLidClose = true;
    QStringList agentList = defaultAgentList();
    bool disableAppNapForAgents = false;
    bool endWhenAgentsIdle = false;
    qint64 agentIdleMinutes = 10;
    qint64 lowPowerFloor = 40; // battery percent
    qint64 endFloor = 10;      // battery percent
    bool thermalRules = true;
    QString hotspotSSID;
    double nudgeThreshold = 90; // seconds
    QStringList tmuxTargets;
    bool tmuxNudgePressesEnter = false;
    bool launchAtLogin = false;
    // The installed copy launch at login was last registered for.
    std::optional<QString> launchAtLoginInstall;
    bool phoneAlertsEnabled = false;
    QString phoneAlertHandle;
    // A fresh Config has the current lid-close defaults; a file without the key predates them.
    bool lidCloseDefaultsApplied = true;
    std::optional<LidCloseDefaultsChange> lidCloseDefaultsNotice;

    bool operator==(const Config&) const = default;

    // Puts the battery floors into their ranges (low-power 0…100, end 0…95) and keeps the
    // low-power floor above an end floor that is on. Absent when nothing changed, otherwise the
    // log line that tells what did.
    std::optional<QString> normalizeFloors();

    [[nodiscard]] static std::expected<Config, DecodingError> decode(JsonReader& reader);
    // All keys, leaving out launchAtLoginInstall and lidCloseDefaultsNotice when absent.
    void encode(JsonWriter& writer) const;
};

} // namespace wyndlark
