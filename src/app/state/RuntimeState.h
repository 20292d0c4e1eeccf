#pragma once

#include "app/state/AppNapOverride.h"
#include "app/state/BackstopEntry.h"
#include "app/state/DecodingError.h"
#include "app/state/FrozenProcess.h"
#include "app/state/SavedAudioOutput.h"

#include <QSet>
#include <QString>
#include <expected>
#include <optional>
#include <vector>

namespace wyndlark {

class JsonReader;
class JsonWriter;

// The recovery journal (state.json): every change this application made to the system and still
// has to undo, with what it takes to undo it. An entry leaves only once its undo is confirmed.
struct RuntimeState {
    static constexpr const char* jsonTypeName = "RuntimeState";

    bool sleepDisabledByUs = false;
    bool lowPowerSetByUs = false;
    std::vector<FrozenProcess> frozenProcesses;
    bool dockerFrozen = false;
    std::vector<SavedAudioOutput> savedAudioOutputs;
    // The default output's state before muting, restored on the default output.
    std::optional<float> savedOutputVolume;
    std::optional<bool> savedMuted;
    std::optional<float> savedDisplayBrightness;
    std::optional<float> savedKeyboardBrightness;
    // The system refused to restore the saved level: it stays, marked, and is no longer owed.
    bool displayRestoreRefused = false;
    bool keyboardRestoreRefused = false;
    // Restored while our Low Power Mode rescaled brightness; owed again once it is off.
    std::optional<float> displayRestoredUnderLowPower;
    // The kept (refused) display level, noted while our Low Power Mode was or may have been on
    // over it, and the boot in which that was noted.
    std::optional<float> keptDisplayUnderLowPower;
    std::optional<QString> keptDisplayUnderLowPowerBoot;
    // The kept display level, noted when the display read above 0 while it was kept.
    std::optional<float> keptDisplayReadLit;
    std::vector<AppNapOverride> appNapOverrides;

    // The empty journal; a freshly made RuntimeState equals it.
    [[nodiscard]] static RuntimeState clean() { return {}; }

    bool operator==(const RuntimeState&) const = default;

    // The pid of every frozen process, in order. Named after the legacy key, but not stored.
    [[nodiscard]] std::vector<qint32> frozenPids() const;

    // Whether the journal owes anything once the saved outputs with these identifiers are
    // disregarded. Notes about Low Power Mode and a refused brightness never owe by themselves.
    [[nodiscard]] bool isDirty(const QSet<QString>& leavingOutAudioOf = {}) const;
    // The same, leaving out what only the application can undo (audio and brightness), which
    // the backstop agent's script cannot restore: whether there are backstop entries.
    [[nodiscard]] bool isDirtyApartFromAppOnlyEntries() const;

    // What the backstop agent's script is told about, in the order it is told: sleep, Low Power
    // Mode, every stopped process, Docker Desktop, every App Nap override.
    [[nodiscard]] std::vector<BackstopEntry> backstopEntries() const;
    // Takes an entry the script put back out of the journal; one that is not there changes
    // nothing.
    void clear(const BackstopEntry& entry);

    // A claim, made in an earlier boot, that our Low Power Mode was on over the kept display.
    [[nodiscard]] bool lowPowerClaimFromEarlierBoot(const QString& boot) const;
    // Whether the kept display is noted as read under our Low Power Mode in this boot (or in a
    // boot that cannot be told apart from it, an empty identifier on either side).
    [[nodiscard]] bool keptDisplayReadUnderLowPower(const QString& inBoot) const;
    // Notes, or clears, that our Low Power Mode is on over the kept display.
    void noteLowPowerOverKeptDisplay(bool ours, const QString& boot);

    // Every key may be missing or null. The legacy "frozenPids" list is merged into
    // frozenProcesses as entries without identity.
    [[nodiscard]] static std::expected<RuntimeState, DecodingError> decode(JsonReader& reader);
    // The lists and the four flags always; optional values when present; the refused flags when
    // true; "frozenPids" never.
    void encode(JsonWriter& writer) const;

private:
    [[nodiscard]] bool keptDisplayNotedUnderLowPower() const;
    [[nodiscard]] QString storedBoot() const {
        return keptDisplayUnderLowPowerBoot.value_or(QString());
    }
};

} // namespace wyndlark
