/*
 * Tests RuntimeState's JSON journal through decodeJsonDocument and encodeJsonDocument. They cover
 * which keys are written, merging the legacy frozenPids key, exact float round trips, and
 * path-qualified type errors. They also cover the two dirty checks, backstop entries with their
 * text lines, and the note of Low Power Mode over a kept display level. The anonymous-namespace
 * helpers let each test go from text to state and back. bytesOf records a non-fatal failure when
 * encoding fails and returns empty bytes, so a test keeps going and fails on its own comparisons
 * instead.
 */
#include "app/state/RuntimeState.h"
#include "app/state/JsonCodec.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wyndlark;

namespace {

// Decodes raw JSON text; the result holds either the state or a DecodingError whose description
// the tests compare word for word.
std::expected<RuntimeState, DecodingError> decode(const char* json) {
    return decodeJsonDocument<RuntimeState>(QByteArray(json));
}

QByteArray bytesOf(const RuntimeState& state) {
    const auto bytes = encodeJsonDocument(state);
    // A failed encode is reported with the codec's own description; the empty bytes then parse to
    // an empty object, so later checks fail visibly rather than crash.
    EXPECT_TRUE(bytes.has_value()) << bytes.error().description().toStdString();
    return bytes.value_or(QByteArray());
}

QJsonObject objectOf(const RuntimeState& state) {
    return QJsonDocument::fromJson(bytesOf(state)).object();
}

// Shared identity for frozen-process cases; its three fields appear in this order after the pid in
// a backstop line, as "frozen 12 1800000000 17 BOOT-A" below.
const ProcessIdentity identity{1800000000, 17, QStringLiteral("BOOT-A")};

// The state tool's lines for what the journal owes the backstop.
QStringList backstopLines(const RuntimeState& state) {
    QStringList lines;
    // Keeps the order backstopEntries yields, so tests compare the order as well as the set.
    for (const BackstopEntry& entry : state.backstopEntries()) {
        lines << entry.line();
    }
    return lines;
}

// A journal holding a display level whose restore was refused.
RuntimeState keptDisplay(float level) {
    // The saved level and the refused flag together are what the low-power note tests below need;
    // without both, noteLowPowerOverKeptDisplay leaves the state as it was.
    RuntimeState state;
    state.savedDisplayBrightness = level;
    state.displayRestoreRefused = true;
    return state;
}

} // namespace

TEST(RuntimeState, CleanJournalWritesExactlyTheAlwaysWrittenKeys) {
    // An empty object decodes to the same value as clean() and as a default-constructed state, so
    // every key is optional on read.
    EXPECT_EQ(decode("{}"), RuntimeState::clean());
    EXPECT_EQ(RuntimeState(), RuntimeState::clean());

    const QByteArray text = bytesOf(RuntimeState::clean());
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    // Only these six keys are written for a clean journal: absent optionals and false refused
    // flags are left out. QJsonObject::keys returns keys sorted, so the loop below checks the
    // order in the raw text separately.
    const QStringList keys = {"appNapOverrides", "dockerFrozen",      "frozenProcesses",
                              "lowPowerSetByUs", "savedAudioOutputs", "sleepDisabledByUs"};
    EXPECT_EQ(object.keys(), keys);
    // In the file itself, in ascending order.
    qsizetype last = -1;
    for (const auto& key : keys) {
        // Searching for the quoted key keeps it from matching inside another key; each must appear
        // after the one before it.
        const qsizetype at = text.indexOf('"' + key.toUtf8() + '"');
        EXPECT_GT(at, last) << key.toStdString();
        last = at;
    }
    // The frozen list is written as an empty array rather than omitted, and dockerFrozen as a
    // literal false.
    EXPECT_EQ(object.value("frozenProcesses"), QJsonArray());
    EXPECT_EQ(object.value("dockerFrozen"), false);
}

TEST(RuntimeState, MergesLegacyPidsAndNeverWritesThemBack) {
    // Pid 34 is already listed with an identity, so only 12 is appended from the legacy array,
    // with no identity, after the existing entries.
    const auto state = decode(R"({"frozenPids": [12, 34],
        "frozenProcesses": [{"pid": 34, "startedAt": 1800000000, "startedAtMicros": 17,
                             "bootSession": "BOOT-A"}]})");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->frozenProcesses,
              (std::vector<FrozenProcess>{{34, identity}, {12, std::nullopt}}));
    // frozenPids() follows frozenProcesses, so it reads 34 then 12, not the legacy order 12, 34.
    EXPECT_EQ(state->frozenPids(), (std::vector<qint32>{34, 12}));
    const QJsonObject written = objectOf(*state);
    // The legacy key is read but never written; pid 12 has no identity, so it is written as an
    // object holding only its pid.
    EXPECT_FALSE(written.contains("frozenPids"));
    EXPECT_EQ(written.value("frozenProcesses").toArray().at(1).toObject(),
              QJsonDocument::fromJson(R"({"pid": 12})").object());
    // Reading the written bytes gives back the merged state, so loading it a second time merges
    // nothing more.
    EXPECT_EQ(decodeJsonDocument<RuntimeState>(bytesOf(*state)), state);

    // The known set is taken before appending: a legacy pid listed twice is appended twice.
    EXPECT_EQ(decode(R"({"frozenPids": [5, 5]})")->frozenPids(), (std::vector<qint32>{5, 5}));
    // A null legacy key counts as missing, but a fractional or string pid fails the whole decode
    // instead of being skipped.
    EXPECT_TRUE(decode(R"({"frozenPids": null})")->frozenProcesses.empty());
    EXPECT_FALSE(decode(R"({"frozenPids": [1.5]})").has_value());
    EXPECT_FALSE(decode(R"({"frozenPids": ["12"]})").has_value());
}

TEST(RuntimeState, EveryFieldSurvivesAWriteAndARead) {
    RuntimeState state;
    state.sleepDisabledByUs = true;
    state.lowPowerSetByUs = true;
    // One entry with an identity and one without cover both written shapes of a frozen process.
    state.frozenProcesses = {{7, identity}, {8, std::nullopt}};
    state.dockerFrozen = true;
    // The second output has no name and no UID and a volume of one third, which has no short
    // decimal form, so it tests exact float text.
    state.savedAudioOutputs = {
        {"BuiltInSpeakerDevice", "MacBook Pro Speakers", 0.1f, false, "A-UUID"},
        {"usb-1", std::nullopt, 1.0f / 3.0f, true, std::nullopt},
    };
    state.savedOutputVolume = 0.3f;
    state.savedMuted = false;
    state.savedDisplayBrightness = 0.7f;
    state.savedKeyboardBrightness = 0.0f;
    state.displayRestoreRefused = true;
    state.keyboardRestoreRefused = true;
    state.displayRestoredUnderLowPower = 0.45f;
    state.keptDisplayUnderLowPower = 0.7f;
    state.keptDisplayUnderLowPowerBoot = "BOOT-A";
    state.keptDisplayReadLit = 0.7f;
    // One override has no previous value and one has false, so both the omitted and the present
    // form of the key are written.
    state.appNapOverrides = {{"com.apple.Terminal", std::nullopt}, {"dev.zed.Zed", false}};

    const QByteArray text = bytesOf(state);
    // With every optional field set and both refused flags true, all sixteen top-level keys are
    // written.
    EXPECT_EQ(QJsonDocument::fromJson(text).object().size(), 16);
    // Floats are written as their own shortest text, not as the widened double.
    EXPECT_TRUE(text.contains(": 0.1,") || text.contains(": 0.1\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("0.1000000")) << text.toStdString();
    EXPECT_EQ(decodeJsonDocument<RuntimeState>(text), state);

    // Optional values are left out when absent; the refused flags when false.
    auto sparse = state;
    // Each edit drops one value of a different kind; the other keys of the sparse state are not
    // checked here.
    sparse.savedAudioOutputs[0].name.reset();
    sparse.displayRestoreRefused = false;
    sparse.keptDisplayReadLit.reset();
    const QJsonObject object = objectOf(sparse);
    EXPECT_FALSE(object.contains("displayRestoreRefused"));
    EXPECT_FALSE(object.contains("keptDisplayReadLit"));
    EXPECT_FALSE(object.value("savedAudioOutputs").toArray().at(0).toObject().contains("name"));
    // The first override had no previous value from the start, so its missing key shows the omit
    // rule holding at the nested level too.
    EXPECT_FALSE(object.value("appNapOverrides").toArray().at(0).toObject().contains("previous"));
}

TEST(RuntimeState, FloatsReadBackExactlyAsWritten) {
    // The values include one with no exact binary form and one past float's exact integer range
    // (16777217 becomes 16777216 as a float). They also include the largest finite float, zero,
    // and a literal that rounds to exactly 0.0625.
    for (const float value : {0.1f, 0.3f, 1.0f / 3.0f, 0.7f, 1e-8f, 16777217.0f, 3.4028235e38f,
                              1.0f, 0.0f, 0.062500001f}) {
        RuntimeState state;
        state.savedDisplayBrightness = value;
        const auto read = decodeJsonDocument<RuntimeState>(bytesOf(state));
        ASSERT_TRUE(read.has_value());
        // Equality is exact: each float must survive float to text to float unchanged.
        EXPECT_EQ(read->savedDisplayBrightness, value) << value;
    }
    RuntimeState notFinite;
    notFinite.savedOutputVolume = std::numeric_limits<float>::quiet_NaN();
    // NaN has no JSON form, so encoding fails with an error naming the field instead of writing
    // the file.
    const auto refused = encodeJsonDocument(notFinite);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().description(), "could not encode savedOutputVolume: nan cannot be "
                                             "written in JSON");
}

TEST(RuntimeState, RefusesValuesOfTheWrongType) {
    // Each error is prefixed by the dotted path to the failing value, with array indexes as
    // numbers; a root failure has no prefix, as in the last case. 1e39 is past the largest float,
    // so it is refused rather than read as infinity.
    const std::vector<std::pair<const char*, QString>> cases = {
        {R"({"sleepDisabledByUs": 1})",
         "sleepDisabledByUs: Expected to decode Bool but found a number instead."},
        {R"({"savedOutputVolume": true})",
         "savedOutputVolume: Expected to decode Float but found a Boolean instead."},
        {R"({"savedDisplayBrightness": 1e39})",
         "savedDisplayBrightness: Parsed JSON number <1e+39> does not fit in Float."},
        {R"({"keptDisplayUnderLowPowerBoot": 3})",
         "keptDisplayUnderLowPowerBoot: Expected to decode String but found a number instead."},
        {R"({"savedAudioOutputs": [{"deviceUID": "x", "volume": 0.5}]})",
         "savedAudioOutputs.0: No value associated with key muted."},
        {R"({"savedAudioOutputs": [{"deviceUID": "x", "volume": "0.5", "muted": true}]})",
         "savedAudioOutputs.0.volume: Expected to decode Float but found a string instead."},
        {R"({"appNapOverrides": [{"bundleId": "a"}, {}]})",
         "appNapOverrides.1: No value associated with key bundleId."},
        {R"({"appNapOverrides": [{"bundleId": "a", "previous": "yes"}]})",
         "appNapOverrides.0.previous: Expected to decode Bool but found a string instead."},
        {R"({"frozenProcesses": [{"startedAt": 1}]})",
         "frozenProcesses.0: No value associated with key pid."},
        {R"({"frozenProcesses": [null]})",
         "frozenProcesses.0: Expected FrozenProcess value but found null instead."},
        {R"({"frozenProcesses": {}})", "frozenProcesses: Expected to decode "
                                       "Array<FrozenProcess> but found an object instead."},
        {R"([])", "Expected to decode RuntimeState but found an array instead."},
    };
    for (const auto& [json, description] : cases) {
        const auto state = decode(json);
        // ASSERT stops at a case that wrongly decodes, so error() is never read from a success.
        ASSERT_FALSE(state.has_value()) << json;
        EXPECT_EQ(state.error().description(), description) << json;
    }
    // Null is the same as missing for every key of the journal.
    EXPECT_EQ(decode(R"({"sleepDisabledByUs": null, "savedMuted": null, "frozenProcesses": null,
                         "keptDisplayReadLit": null, "displayRestoreRefused": null})"),
              RuntimeState::clean());
}

TEST(RuntimeState, OwesOnlyWhatStillNeedsUndoing) {
    // isDirty takes a set of device UIDs; a saved audio output whose UID is in the set is not
    // counted as owed.
    EXPECT_FALSE(RuntimeState::clean().isDirty({}));

    RuntimeState audioOnly;
    audioOnly.savedAudioOutputs = {{"usb-1", std::nullopt, 0.5f, false, std::nullopt}};
    EXPECT_TRUE(audioOnly.isDirty({}));
    EXPECT_FALSE(audioOnly.isDirty({"usb-1"}));
    EXPECT_TRUE(audioOnly.isDirty({"usb-2"}));
    // Saved audio outputs are app-only entries, so they alone never make
    // isDirtyApartFromAppOnlyEntries true.
    EXPECT_FALSE(audioOnly.isDirtyApartFromAppOnlyEntries());

    // Each case edits a fresh default state and states the expected result of both checks.
    struct Case {
        const char* name;
        std::function<void(RuntimeState&)> edit;
        bool dirty;
        bool dirtyApartFromAppOnly;
    };
    // Volume, mute and brightness are owed only by the application. A refused restore, a read-lit
    // level and the low-power notes owe nothing on their own. savedMuted set to false still
    // counts, because the saved value's presence is what is owed, not its truth.
    const std::vector<Case> cases = {
        {"sleep", [](RuntimeState& s) { s.sleepDisabledByUs = true; }, true, true},
        {"low power", [](RuntimeState& s) { s.lowPowerSetByUs = true; }, true, true},
        {"docker", [](RuntimeState& s) { s.dockerFrozen = true; }, true, true},
        {"frozen",
         [](RuntimeState& s) {
             s.frozenProcesses = {{1, std::nullopt}};
         },
         true, true},
        {"app nap",
         [](RuntimeState& s) {
             s.appNapOverrides = {{"a", true}};
         },
         true, true},
        {"volume", [](RuntimeState& s) { s.savedOutputVolume = 0.5f; }, true, false},
        {"muted", [](RuntimeState& s) { s.savedMuted = false; }, true, false},
        {"display", [](RuntimeState& s) { s.savedDisplayBrightness = 0.5f; }, true, false},
        {"keyboard", [](RuntimeState& s) { s.savedKeyboardBrightness = 0.5f; }, true, false},
        {"display refused",
         [](RuntimeState& s) {
             // The refused flag cancels the saved level's debt: the same level alone is dirty, as
             // the display case shows.
             s.savedDisplayBrightness = 0.5f;
             s.displayRestoreRefused = true;
         },
         false, false},
        {"keyboard refused",
         [](RuntimeState& s) {
             s.savedKeyboardBrightness = 0.5f;
             s.keyboardRestoreRefused = true;
         },
         false, false},
        {"read lit", [](RuntimeState& s) { s.keptDisplayReadLit = 0.5f; }, false, false},
        {"restored under low power", [](RuntimeState& s) { s.displayRestoredUnderLowPower = 0.5f; },
         false, false},
        {"kept under low power",
         [](RuntimeState& s) {
             s.keptDisplayUnderLowPower = 0.5f;
             s.keptDisplayUnderLowPowerBoot = "B";
         },
         false, false},
    };
    for (const auto& c : cases) {
        RuntimeState state;
        c.edit(state);
        EXPECT_EQ(state.isDirty({}), c.dirty) << c.name;
        EXPECT_EQ(state.isDirtyApartFromAppOnlyEntries(), c.dirtyApartFromAppOnly) << c.name;
    }
}

TEST(RuntimeState, TellsTheBackstopWhatItOwesInOrderAndTakesBackWhatWasPutBack) {
    // Fields are set in another order than the lines expected, to show backstopEntries uses its
    // own fixed order.
    RuntimeState state;
    state.appNapOverrides = {{"com.a", true}, {"com.b", std::nullopt}};
    state.dockerFrozen = true;
    state.frozenProcesses = {{12, identity}, {13, std::nullopt}};
    state.lowPowerSetByUs = true;
    state.sleepDisabledByUs = true;
    // The application's own entries are never the backstop's.
    state.savedOutputVolume = 0.5f;
    state.savedDisplayBrightness = 0.25f;

    // Order is sleep, low power, frozen processes in list order, docker, then app-nap overrides in
    // list order. A frozen line carries the identity fields after the pid when known, else the pid
    // alone.
    EXPECT_EQ(backstopLines(state),
              QStringList({"sleep", "lowpower", "frozen 12 1800000000 17 BOOT-A", "frozen 13",
                           "docker", "appnap com.a", "appnap com.b"}));

    // Each entry given back by its line's words clears exactly itself.
    const auto cleared = BackstopEntry::fromArguments(
        QStringList{"sleep", "frozen", "12", "1800000000", "17", "BOOT-A", "appnap", "com.b"});
    ASSERT_TRUE(cleared.has_value());
    for (const BackstopEntry& entry : *cleared) {
        // Clearing entry by entry removes sleep, frozen 12 and appnap com.b, leaving the rest in
        // their order.
        state.clear(entry);
    }
    EXPECT_EQ(backstopLines(state),
              QStringList({"lowpower", "frozen 13", "docker", "appnap com.a"}));

    // An entry that is no longer there changes nothing.
    RuntimeState before = state;
    // Pid 12 is already gone. Pid 13 is listed without an identity, so an entry carrying one does
    // not match it: clearing needs the exact entry.
    state.clear({BackstopEntry::Frozen{{12, identity}}});
    state.clear({BackstopEntry::Frozen{{13, identity}}});
    EXPECT_EQ(state, before);

    // Each line read back clears its entry, but for a process the line cannot prove.
    for (const BackstopEntry& entry : state.backstopEntries()) {
        // Splitting each line on spaces and reading it back must give exactly that one entry.
        const auto read = BackstopEntry::fromArguments(entry.line().split(u' '));
        // "frozen 13" has no identity, and fromArguments refuses a bare pid, so that line alone
        // fails to read and its entry stays.
        EXPECT_EQ(read.has_value(), entry.line() != u"frozen 13") << entry.line().toStdString();
        if (read) {
            EXPECT_EQ(*read, std::vector<BackstopEntry>{entry});
            state.clear(entry);
        }
    }
    EXPECT_EQ(backstopLines(state), QStringList{"frozen 13"});
    // The remaining frozen process is still owed to the backstop, so the non-app part stays dirty.
    EXPECT_TRUE(state.isDirtyApartFromAppOnlyEntries());
}

TEST(BackstopEntry, ReadsTheWordsOfItsLinesAndNothingElse) {
    // An empty word list is valid and means no entries, unlike a malformed list, which gives
    // nullopt.
    EXPECT_EQ(BackstopEntry::fromArguments({}), std::vector<BackstopEntry>{});
    // "sleep" after "appnap" is read as the bundle id, not as the sleep word: appnap takes the
    // next word as its argument.
    EXPECT_EQ(BackstopEntry::fromArguments({"lowpower", "docker", "appnap", "sleep"}),
              (std::vector<BackstopEntry>{{BackstopEntry::LowPower{}},
                                          {BackstopEntry::Docker{}},
                                          {BackstopEntry::AppNap{"sleep"}}}));
    // One bad word refuses the whole list; no partial result is returned.
    const std::vector<QStringList> wrong = {
        {"sleep", "nap"},                      // an unknown word
        {"Sleep"},                             // words are exact
        {"appnap"},                            // no bundle id
        {"frozen", "12", "1", "17"},           // three fields
        {"frozen", "12"},                      // the pid alone
        {"frozen", "0", "1", "17", "B"},       // a field the line refuses
        {"frozen", "12 1", "17", "B", "C"},    // a word holding a space
        {"frozen", "12", "1", "17", "B", "x"}, // a word left over
        {"frozen", "12", "1", "17", ""},       // an empty boot session
    };
    for (const QStringList& words : wrong) {
        EXPECT_EQ(BackstopEntry::fromArguments(words), std::nullopt)
            << words.join(u'|').toStdString();
    }
}

TEST(RuntimeState, TellsWhichBootNotedLowPowerOverTheKeptDisplay) {
    // stored is the boot kept with the note and given is the current boot; claimFromEarlierBoot is
    // checked only after lowPowerSetByUs is set.
    struct Case {
        std::optional<QString> stored;
        QString given;
        bool readUnderLowPower;
        bool claimFromEarlierBoot; // with lowPowerSetByUs
    };
    // Only a non-empty stored boot that differs from a non-empty given boot counts as another
    // boot. So "A"/"B" reads false and, with our low power set, is an earlier boot's claim. An
    // empty or absent stored boot, or an empty given one, counts as the same boot.
    const std::vector<Case> cases = {
        {"A", "A", true, false},          {"A", "B", false, true}, {"", "B", true, false},
        {std::nullopt, "B", true, false}, {"A", "", true, false},
    };
    for (const auto& c : cases) {
        auto state = keptDisplay(0.6f);
        state.keptDisplayUnderLowPower = 0.6f;
        state.keptDisplayUnderLowPowerBoot = c.stored;
        const auto label =
            c.stored.value_or("<absent>").toStdString() + "/" + c.given.toStdString();
        EXPECT_EQ(state.keptDisplayReadUnderLowPower(c.given), c.readUnderLowPower) << label;
        // Without lowPowerSetByUs there is no claim, whatever the boots.
        EXPECT_FALSE(state.lowPowerClaimFromEarlierBoot(c.given)) << label;
        state.lowPowerSetByUs = true;
        EXPECT_EQ(state.lowPowerClaimFromEarlierBoot(c.given), c.claimFromEarlierBoot) << label;
    }

    // Noted only while the kept level is the saved one and its restore was refused.
    auto differs = keptDisplay(0.6f);
    // 0.5 against a saved 0.6: the note refers to a level that is no longer the kept one.
    differs.keptDisplayUnderLowPower = 0.5f;
    EXPECT_FALSE(differs.keptDisplayReadUnderLowPower("A"));
    auto notRefused = keptDisplay(0.6f);
    notRefused.displayRestoreRefused = false;
    notRefused.keptDisplayUnderLowPower = 0.6f;
    EXPECT_FALSE(notRefused.keptDisplayReadUnderLowPower("A"));
}

TEST(RuntimeState, NotesAndClearsLowPowerOverTheKeptDisplay) {
    // Ours: noted with the current boot.
    auto state = keptDisplay(0.6f);
    // true marks the low power as ours; the saved level 0.6 and the given boot are copied into the
    // note.
    state.noteLowPowerOverKeptDisplay(true, "A");
    EXPECT_EQ(state.keptDisplayUnderLowPower, 0.6f);
    EXPECT_EQ(state.keptDisplayUnderLowPowerBoot, "A");

    // Not ours, same boot: unchanged.
    auto same = state;
    same.noteLowPowerOverKeptDisplay(false, "A");
    EXPECT_EQ(same, state);

    // Not ours, another boot, no Low Power Mode of ours: both kept fields cleared.
    auto other = state;
    other.noteLowPowerOverKeptDisplay(false, "B");
    EXPECT_FALSE(other.keptDisplayUnderLowPower.has_value());
    EXPECT_FALSE(other.keptDisplayUnderLowPowerBoot.has_value());

    // A claim from an earlier boot stands.
    auto claim = state;
    claim.lowPowerSetByUs = true;
    // lowPowerSetByUs keeps the note from boot A even when called from boot B.
    claim.noteLowPowerOverKeptDisplay(false, "B");
    // Only lowPowerSetByUs differs from the starting state; the noted level and boot A are
    // untouched.
    EXPECT_EQ(claim, [&] {
        auto expected = state;
        expected.lowPowerSetByUs = true;
        return expected;
    }());

    // A note without a boot takes the current one.
    auto unknownBoot = state;
    unknownBoot.keptDisplayUnderLowPowerBoot.reset();
    // With no stored boot, no other boot can be detected, so the note is kept and stamped with the
    // current boot.
    unknownBoot.noteLowPowerOverKeptDisplay(false, "C");
    EXPECT_EQ(unknownBoot.keptDisplayUnderLowPowerBoot, "C");

    // Ours needs a refused, saved display level.
    RuntimeState nothingKept;
    // Without a saved, refused level there is nothing to note, so even our own low power leaves
    // the state clean.
    nothingKept.noteLowPowerOverKeptDisplay(true, "A");
    EXPECT_EQ(nothingKept, RuntimeState::clean());
}
