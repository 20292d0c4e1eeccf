/*
 * Holds the defaults of the user's settings and reads and writes them as one JSON object. decode
 * starts from a default Config and overlays each key the reader finds. encode writes the fields
 * back for the next read. normalizeFloors stands apart: it touches only the two battery floors and
 * reports what it changed.
 */
#include "app/state/Config.h"

#include "app/state/JsonCodec.h"

#include <algorithm>

namespace wyndlark {

const std::vector<double>& Config::defaultPresets() {
    // From 30 minutes (1800 s) through 12 hours and one day up to three days (259200 s).
    static const std::vector<double> presets = {1800,  3600,  7200,  14400,
                                                28800, 43200, 86400, 259200};
    return presets;
}

const QStringList& Config::defaultFreezeList() {
    static const QStringList list = {
        QStringLiteral("com.tinyspeck.slackmacgap"),
        QStringLiteral("net.whatsapp.WhatsApp"),
        QStringLiteral("com.hnc.Discord"),
    };
    return list;
}

const QStringList& Config::defaultAgentList() {
    static const QStringList list = {
        QStringLiteral("com.t3tools.t3code"),
        QStringLiteral("com.t3tools.t3code.reasoning"),
        QStringLiteral("com.conductor.app"),
        QStringLiteral("com.apple.Terminal"),
        QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("dev.warp.Warp-Stable"),
        QStringLiteral("com.google.Chrome"),
        QStringLiteral("org.chromium.Chromium"),
        QStringLiteral("company.thebrowser.Browser"),
        QStringLiteral("com.docker.docker"),
        QStringLiteral("com.microsoft.VSCode"),
        QStringLiteral("com.todesktop.230313mzl4w4u92"),
        QStringLiteral("dev.zed.Zed"),
        QStringLiteral("com.google.antigravity"),
        QStringLiteral("com.anthropic.claudefordesktop"),
        QStringLiteral("com.openai.codex"),
        QStringLiteral("io.tailscale.ipn.macsys"),
        QStringLiteral("ai.elementlabs.lmstudio"),
        QStringLiteral("com.electron.ollama"),
    };
    return list;
}

std::optional<QString> Config::normalizeFloors() {
    // The values as read are kept so the message can show before and after, and so the end can
    // tell whether anything moved.
    const qint64 oldLow = lowPowerFloor;
    const qint64 oldEnd = endFloor;
    // Clamping comes first, so the rule below works on in-range values: an endFloor of 120 becomes
    // 95, and a negative lowPowerFloor becomes 0.
    lowPowerFloor = std::clamp<qint64>(oldLow, 0, 100);
    endFloor = std::clamp<qint64>(oldEnd, 0, 95);
    // An end floor of 0 is off and never raises the low-power floor.
    if (endFloor >= 1 && endFloor >= lowPowerFloor) {
        // Lifts the low-power floor five points above the end floor; an end floor of 95 gives 100,
        // the top of its range. Example: low 10 and end 20 become low 25 and end 20. A low floor
        // already above the end floor is left alone.
        lowPowerFloor = endFloor + 5;
    }
    // Only the final values are compared with the originals, so floors that were already
    // consistent produce no log line.
    if (lowPowerFloor == oldLow && endFloor == oldEnd) {
        return std::nullopt;
    }
    // Example: low 30 and end 30 give "lowPowerFloor 30 -> 35, endFloor 30 -> 30".
    return QStringLiteral("battery floors corrected: lowPowerFloor %1 -> %2, endFloor %3 -> %4")
        .arg(oldLow)
        .arg(lowPowerFloor)
        .arg(oldEnd)
        .arg(endFloor);
}

std::expected<Config, DecodingError> Config::decode(JsonReader& reader) {
    // Starting from the defaults is what lets each readOr leave a field untouched when its key is
    // missing or null.
    Config config;
    reader.readOr(QStringLiteral("presets"), config.presets);
    reader.readOr(QStringLiteral("defaultPreset"), config.defaultPreset);
    // Skipped once an earlier key has already failed the read.
    if (!reader.failed()) {
        // An unknown box (a text from a later release, a hand edit) must not cost the rest of
        // the settings, so this key never fails the read.
        const QString key = QStringLiteral("defaultFocusField");
        const auto field = decodeDurationField(reader.raw(key), reader.pathTo(key));
        // value_or discards any error, a wrong JSON type or an unknown name alike, and falls back
        // to hours, the same as the default.
        config.defaultFocusField = field.value_or(DurationField::hours);
    }
    reader.readOr(QStringLiteral("maxDuration"), config.maxDuration);
    reader.readOr(QStringLiteral("freezeList"), config.freezeList);
    reader.readOr(QStringLiteral("freezeAllApps"), config.freezeAllApps);
    reader.readOr(QStringLiteral("dockerRule"), config.dockerRule);
    // A file without the key predates the current lid-close defaults: it reads false, and a
    // missing muteOnLidClose follows it, so such a file keeps muting off until the launch-time
    // update switches it on and says so.
    config.lidCloseDefaultsApplied = false;
    reader.readOr(QStringLiteral("lidCloseDefaultsApplied"), config.lidCloseDefaultsApplied);
    reader.readIfPresent(QStringLiteral("lidCloseDefaultsNotice"), config.lidCloseDefaultsNotice);
    // Order matters: this is set after lidCloseDefaultsApplied is read and before muteOnLidClose,
    // so the readOr below replaces it only when muteOnLidClose is in the file.
    config.muteOnLidClose = config.lidCloseDefaultsApplied;
    reader.readOr(QStringLiteral("muteOnLidClose"), config.muteOnLidClose);
    reader.readOr(QStringLiteral("darkenDisplayOnLidClose"), config.darkenDisplayOnLidClose);
    reader.readOr(QStringLiteral("lowPowerOnLidClose"), config.lowPowerOnLidClose);
    reader.readOr(QStringLiteral("agentList"), config.agentList);
    reader.readOr(QStringLiteral("disableAppNapForAgents"), config.disableAppNapForAgents);
    reader.readOr(QStringLiteral("endWhenAgentsIdle"), config.endWhenAgentsIdle);
    reader.readOr(QStringLiteral("agentIdleMinutes"), config.agentIdleMinutes);
    reader.readOr(QStringLiteral("lowPowerFloor"), config.lowPowerFloor);
    reader.readOr(QStringLiteral("endFloor"), config.endFloor);
    reader.readOr(QStringLiteral("thermalRules"), config.thermalRules);
    reader.readOr(QStringLiteral("hotspotSSID"), config.hotspotSSID);
    reader.readOr(QStringLiteral("nudgeThreshold"), config.nudgeThreshold);
    reader.readOr(QStringLiteral("tmuxTargets"), config.tmuxTargets);
    reader.readOr(QStringLiteral("tmuxNudgePressesEnter"), config.tmuxNudgePressesEnter);
    reader.readOr(QStringLiteral("launchAtLogin"), config.launchAtLogin);
    reader.readIfPresent(QStringLiteral("launchAtLoginInstall"), config.launchAtLoginInstall);
    reader.readOr(QStringLiteral("phoneAlertsEnabled"), config.phoneAlertsEnabled);
    reader.readOr(QStringLiteral("phoneAlertHandle"), config.phoneAlertHandle);
    // The reader carries any failure from the reads above; finish yields either that failure or
    // the filled Config.
    return reader.finish(std::move(config));
}

// Writes every field. The two optionals are written only when present, so they read back absent.
// defaultFocusField goes out by name, the form decodeDurationField reads.
void Config::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("presets"), presets);
    writer.put(QStringLiteral("defaultPreset"), defaultPreset);
    writer.put(QStringLiteral("defaultFocusField"), durationFieldName(defaultFocusField));
    writer.put(QStringLiteral("maxDuration"), maxDuration);
    writer.put(QStringLiteral("freezeList"), freezeList);
    writer.put(QStringLiteral("freezeAllApps"), freezeAllApps);
    writer.put(QStringLiteral("dockerRule"), dockerRule);
    writer.put(QStringLiteral("muteOnLidClose"), muteOnLidClose);
    writer.put(QStringLiteral("darkenDisplayOnLidClose"), darkenDisplayOnLidClose);
    writer.put(QStringLiteral("lowPowerOnLidClose"), lowPowerOnLidClose);
    writer.put(QStringLiteral("agentList"), agentList);
    writer.put(QStringLiteral("disableAppNapForAgents"), disableAppNapForAgents);
    writer.put(QStringLiteral("endWhenAgentsIdle"), endWhenAgentsIdle);
    writer.put(QStringLiteral("agentIdleMinutes"), agentIdleMinutes);
    writer.put(QStringLiteral("lowPowerFloor"), lowPowerFloor);
    writer.put(QStringLiteral("endFloor"), endFloor);
    writer.put(QStringLiteral("thermalRules"), thermalRules);
    writer.put(QStringLiteral("hotspotSSID"), hotspotSSID);
    writer.put(QStringLiteral("nudgeThreshold"), nudgeThreshold);
    writer.put(QStringLiteral("tmuxTargets"), tmuxTargets);
    writer.put(QStringLiteral("tmuxNudgePressesEnter"), tmuxNudgePressesEnter);
    writer.put(QStringLiteral("launchAtLogin"), launchAtLogin);
    writer.putIfPresent(QStringLiteral("launchAtLoginInstall"), launchAtLoginInstall);
    writer.put(QStringLiteral("phoneAlertsEnabled"), phoneAlertsEnabled);
    writer.put(QStringLiteral("phoneAlertHandle"), phoneAlertHandle);
    // Always written, and true for a fresh Config, so a saved file no longer reads as one that
    // predates the lid-close defaults.
    writer.put(QStringLiteral("lidCloseDefaultsApplied"), lidCloseDefaultsApplied);
    writer.putIfPresent(QStringLiteral("lidCloseDefaultsNotice"), lidCloseDefaultsNotice);
}

} // namespace wyndlark
