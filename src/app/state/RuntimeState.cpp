/*
 * Implements the recovery journal's queries and its JSON form. isDirty and backstopEntries read
 * the flags and lists to tell what is still owed, and clear takes out one entry by visiting its
 * variant. The Low Power notes (keptDisplayUnderLowPower and its boot) are read through
 * keptDisplayNotedUnderLowPower, lowPowerClaimFromEarlierBoot and keptDisplayReadUnderLowPower,
 * and noteLowPowerOverKeptDisplay consults the last two before it keeps, resets or stamps the
 * note. decode merges the legacy frozenPids list into frozenProcesses, and encode writes only the
 * current keys.
 */
#include "app/state/RuntimeState.h"

#include "app/state/JsonCodec.h"

#include <algorithm>

namespace wyndlark {

// Takes the pid of each frozen process in journal order, duplicates included; entries merged from
// the legacy key have a pid but no identity, and they contribute their pid too.
std::vector<qint32> RuntimeState::frozenPids() const {
    std::vector<qint32> pids;
    pids.reserve(frozenProcesses.size());
    for (const auto& process : frozenProcesses) {
        pids.push_back(process.pid);
    }
    return pids;
}

bool RuntimeState::isDirty(const QSet<QString>& leavingOutAudioOf) const {
    // Audio is owed once any saved output has a deviceUID outside the set. With the default empty
    // set, any saved output makes the journal dirty; with outputs A and B and the set {A}, B is
    // still owed.
    const bool audioOwed = std::any_of(savedAudioOutputs.begin(), savedAudioOutputs.end(),
                                       [&](const SavedAudioOutput& output) {
                                           return !leavingOutAudioOf.contains(output.deviceUID);
                                       });
    // savedOutputVolume and savedMuted are not filtered by the leave-out set, so either one alone
    // makes the journal dirty.
    return sleepDisabledByUs || lowPowerSetByUs || dockerFrozen || !frozenProcesses.empty() ||
           audioOwed || savedOutputVolume.has_value() || savedMuted.has_value() ||
           (savedDisplayBrightness.has_value() && !displayRestoreRefused) ||
           (savedKeyboardBrightness.has_value() && !keyboardRestoreRefused) ||
           !appNapOverrides.empty();
}

bool RuntimeState::isDirtyApartFromAppOnlyEntries() const {
    // Builds the whole list only to test whether it is empty; audio, volume, mute and brightness
    // never produce entries, so they can never make this true.
    return !backstopEntries().empty();
}

std::vector<BackstopEntry> RuntimeState::backstopEntries() const {
    std::vector<BackstopEntry> entries;
    if (sleepDisabledByUs) {
        entries.push_back({BackstopEntry::Sleep{}});
    }
    if (lowPowerSetByUs) {
        entries.push_back({BackstopEntry::LowPower{}});
    }
    // One Frozen entry per journaled process, so a process listed twice is reported twice.
    for (const FrozenProcess& process : frozenProcesses) {
        entries.push_back({BackstopEntry::Frozen{process}});
    }
    if (dockerFrozen) {
        entries.push_back({BackstopEntry::Docker{}});
    }
    for (const AppNapOverride& entry : appNapOverrides) {
        entries.push_back({BackstopEntry::AppNap{entry.bundleId}});
    }
    return entries;
}

// Each overload resets exactly the state that backstopEntries turned into that alternative, so
// clearing every entry it returned leaves isDirtyApartFromAppOnlyEntries false.
void RuntimeState::clear(const BackstopEntry& entry) {
    struct Clear {
        RuntimeState& state;
        void operator()(const BackstopEntry::Sleep&) const { state.sleepDisabledByUs = false; }
        void operator()(const BackstopEntry::LowPower&) const { state.lowPowerSetByUs = false; }
        void operator()(const BackstopEntry::Frozen& e) const {
            // Removes every element equal to e.process, duplicates included.
            std::erase(state.frozenProcesses, e.process);
        }
        void operator()(const BackstopEntry::Docker&) const { state.dockerFrozen = false; }
        void operator()(const BackstopEntry::AppNap& e) const {
            // Matches on bundleId alone, so every override for that bundle goes.
            std::erase_if(state.appNapOverrides,
                          [&](const AppNapOverride& o) { return o.bundleId == e.bundleId; });
        }
    };
    std::visit(Clear{*this}, entry.value);
}

// The note counts only while it still equals the refused saved level. If savedDisplayBrightness
// changes or is cleared, or the refusal is lifted, a stale note reads as absent: kept 0.4 with
// saved 0.6 gives false.
bool RuntimeState::keptDisplayNotedUnderLowPower() const {
    return keptDisplayUnderLowPower.has_value() && displayRestoreRefused &&
           savedDisplayBrightness.has_value() &&
           *keptDisplayUnderLowPower == *savedDisplayBrightness;
}

// True only when both boot identifiers are known and differ; an empty identifier on either side
// can't be told apart, so it never counts as an earlier boot.
bool RuntimeState::lowPowerClaimFromEarlierBoot(const QString& boot) const {
    const QString stored = storedBoot();
    return lowPowerSetByUs && keptDisplayNotedUnderLowPower() && !stored.isEmpty() &&
           !boot.isEmpty() && stored != boot;
}

bool RuntimeState::keptDisplayReadUnderLowPower(const QString& inBoot) const {
    if (!keptDisplayNotedUnderLowPower()) {
        return false;
    }
    // With stored "b1" and inBoot "b2" this gives false; with nothing stored it gives true for any
    // boot.
    const QString stored = storedBoot();
    return stored == inBoot || stored.isEmpty() || inBoot.isEmpty();
}

// The order matters. A fresh claim overwrites the note and its boot outright. Otherwise a claim
// from an earlier boot is kept before anything can reset it, a note that doesn't fit this boot or
// the saved level is dropped, and a fitting note with no boot recorded adopts this one.
void RuntimeState::noteLowPowerOverKeptDisplay(bool ours, const QString& boot) {
    if (ours && displayRestoreRefused && savedDisplayBrightness.has_value()) {
        keptDisplayUnderLowPower = savedDisplayBrightness;
        keptDisplayUnderLowPowerBoot = boot;
        return;
    }
    if (lowPowerClaimFromEarlierBoot(boot)) {
        return; // a claim from an earlier boot stands
    }
    // Reached when ours is false or there is no refused saved level; any note not readable for
    // this boot is dropped together with its boot.
    if (!keptDisplayReadUnderLowPower(boot)) {
        keptDisplayUnderLowPower.reset();
        keptDisplayUnderLowPowerBoot.reset();
        return;
    }
    // Stamps a note that was made with no boot known, so that later calls can compare boots.
    if (storedBoot().isEmpty()) {
        keptDisplayUnderLowPowerBoot = boot;
    }
}

// Every key is read whatever happened to the keys before it, and failed() is checked only once,
// after the legacy key.
std::expected<RuntimeState, DecodingError> RuntimeState::decode(JsonReader& reader) {
    RuntimeState state;
    reader.readOr(QStringLiteral("sleepDisabledByUs"), state.sleepDisabledByUs);
    reader.readOr(QStringLiteral("lowPowerSetByUs"), state.lowPowerSetByUs);
    reader.readOr(QStringLiteral("frozenProcesses"), state.frozenProcesses);
    reader.readOr(QStringLiteral("dockerFrozen"), state.dockerFrozen);
    reader.readOr(QStringLiteral("savedAudioOutputs"), state.savedAudioOutputs);
    reader.readIfPresent(QStringLiteral("savedOutputVolume"), state.savedOutputVolume);
    reader.readIfPresent(QStringLiteral("savedMuted"), state.savedMuted);
    reader.readIfPresent(QStringLiteral("savedDisplayBrightness"), state.savedDisplayBrightness);
    reader.readIfPresent(QStringLiteral("savedKeyboardBrightness"), state.savedKeyboardBrightness);
    reader.readOr(QStringLiteral("displayRestoreRefused"), state.displayRestoreRefused);
    reader.readOr(QStringLiteral("keyboardRestoreRefused"), state.keyboardRestoreRefused);
    reader.readIfPresent(QStringLiteral("displayRestoredUnderLowPower"),
                         state.displayRestoredUnderLowPower);
    reader.readIfPresent(QStringLiteral("keptDisplayUnderLowPower"),
                         state.keptDisplayUnderLowPower);
    reader.readIfPresent(QStringLiteral("keptDisplayUnderLowPowerBoot"),
                         state.keptDisplayUnderLowPowerBoot);
    reader.readIfPresent(QStringLiteral("keptDisplayReadLit"), state.keptDisplayReadLit);
    reader.readOr(QStringLiteral("appNapOverrides"), state.appNapOverrides);

    // Earlier releases journaled bare pids. Each one not already among the entries read above
    // becomes an entry without identity; the set is taken before appending, so a pid listed
    // twice in the legacy key is appended twice.
    std::vector<qint32> legacyPids;
    reader.readOr(QStringLiteral("frozenPids"), legacyPids);
    // On a failure the legacy merge is skipped and finish is left to give the result.
    if (reader.failed()) {
        return reader.finish(std::move(state));
    }
    QSet<qint32> known;
    for (const auto& process : state.frozenProcesses) {
        known.insert(process.pid);
    }
    // With journaled pids {10} and legacy [10, 20, 20], this appends 20 twice, giving pids 10, 20,
    // 20.
    for (const qint32 pid : legacyPids) {
        if (!known.contains(pid)) {
            state.frozenProcesses.push_back(FrozenProcess{pid, std::nullopt});
        }
    }
    return reader.finish(std::move(state));
}

// The refused flags are left out when false, and decode reads a missing flag back as false, so the
// journal survives a round trip. A legacy journal that decode merged is saved back in the new form
// only.
void RuntimeState::encode(JsonWriter& writer) const {
    writer.put(QStringLiteral("sleepDisabledByUs"), sleepDisabledByUs);
    writer.put(QStringLiteral("lowPowerSetByUs"), lowPowerSetByUs);
    writer.put(QStringLiteral("frozenProcesses"), frozenProcesses);
    writer.put(QStringLiteral("dockerFrozen"), dockerFrozen);
    writer.put(QStringLiteral("savedAudioOutputs"), savedAudioOutputs);
    writer.putIfPresent(QStringLiteral("savedOutputVolume"), savedOutputVolume);
    writer.putIfPresent(QStringLiteral("savedMuted"), savedMuted);
    writer.putIfPresent(QStringLiteral("savedDisplayBrightness"), savedDisplayBrightness);
    writer.putIfPresent(QStringLiteral("savedKeyboardBrightness"), savedKeyboardBrightness);
    if (displayRestoreRefused) {
        writer.put(QStringLiteral("displayRestoreRefused"), displayRestoreRefused);
    }
    if (keyboardRestoreRefused) {
        writer.put(QStringLiteral("keyboardRestoreRefused"), keyboardRestoreRefused);
    }
    writer.putIfPresent(QStringLiteral("displayRestoredUnderLowPower"),
                        displayRestoredUnderLowPower);
    writer.putIfPresent(QStringLiteral("keptDisplayUnderLowPower"), keptDisplayUnderLowPower);
    writer.putIfPresent(QStringLiteral("keptDisplayUnderLowPowerBoot"),
                        keptDisplayUnderLowPowerBoot);
    writer.putIfPresent(QStringLiteral("keptDisplayReadLit"), keptDisplayReadLit);
    writer.put(QStringLiteral("appNapOverrides"), appNapOverrides);
}

} // namespace wyndlark
