/*
 * Tests Config's JSON coding through decodeJsonDocument and encodeJsonDocument: its defaults, its
 * fallbacks for missing or null keys, and its error messages for values of the wrong type. It also
 * covers normalizeFloors and the texts that LidCloseDefaultsChange builds. decode and objectOf
 * wrap the codec, so each case is a single JSON literal or a single Config. The fallback test
 * builds each expectation by applying a small edit to a fresh Config, so each case names only what
 * differs from the defaults.
 */
#include "app/state/Config.h"
#include "app/state/JsonCodec.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wyndlark;

namespace {

// Decodes a whole document from text, so cases can be written as raw JSON.
std::expected<Config, DecodingError> decode(const char* json) {
    return decodeJsonDocument<Config>(QByteArray(json));
}

// Encodes the Config and parses it back to an object so tests can count and inspect keys; a failed
// encode is flagged and yields an empty object.
QJsonObject objectOf(const Config& config) {
    const auto bytes = encodeJsonDocument(config);
    EXPECT_TRUE(bytes.has_value());
    return QJsonDocument::fromJson(bytes.value_or(QByteArray())).object();
}

} // namespace

TEST(Config, AFreshConfigHasTheDefaultsAndRoundTrips) {
    const Config config;
    EXPECT_EQ(config.presets,
              (std::vector<double>{1800, 3600, 7200, 14400, 28800, 43200, 86400, 259200}));
    EXPECT_EQ(config.freezeList, (QStringList{"com.tinyspeck.slackmacgap", "net.whatsapp.WhatsApp",
                                              "com.hnc.Discord"}));
    EXPECT_EQ(config.agentList, QStringList({"com.t3tools.t3code",
                                             "com.t3tools.t3code.reasoning",
                                             "com.conductor.app",
                                             "com.apple.Terminal",
                                             "com.googlecode.iterm2",
                                             "com.mitchellh.ghostty",
                                             "dev.warp.Warp-Stable",
                                             "com.google.Chrome",
                                             "org.chromium.Chromium",
                                             "company.thebrowser.Browser",
                                             "com.docker.docker",
                                             "com.microsoft.VSCode",
                                             "com.todesktop.230313mzl4w4u92",
                                             "dev.zed.Zed",
                                             "com.google.antigravity",
                                             "com.anthropic.claudefordesktop",
                                             "com.openai.codex",
                                             "io.tailscale.ipn.macsys",
                                             "ai.elementlabs.lmstudio",
                                             "com.electron.ollama"}));
    // A fresh Config counts as already having the lid-close defaults applied, with mute on.
    EXPECT_TRUE(config.lidCloseDefaultsApplied);
    EXPECT_TRUE(config.muteOnLidClose);

    const QJsonObject object = objectOf(config);
    // 25 keys by default, because launchAtLoginInstall and lidCloseDefaultsNotice are left out
    // while unset; setting both below gives 27.
    EXPECT_EQ(object.size(), 25);
    EXPECT_FALSE(object.contains("launchAtLoginInstall"));
    EXPECT_FALSE(object.contains("lidCloseDefaultsNotice"));
    // The focus field is written as its lower-case name.
    EXPECT_EQ(object.value("defaultFocusField"), "hours");
    EXPECT_EQ(object.value("lidCloseDefaultsApplied"), true);
    EXPECT_EQ(decodeJsonDocument<Config>(*encodeJsonDocument(config)), config);

    Config changed;
    // Edge values: a fractional preset, an empty list, a negative idle count, and an SSID with
    // quotes and a non-ASCII character must all survive the round trip.
    changed.presets = {60, 0.5};
    changed.defaultFocusField = DurationField::minutes;
    changed.freezeList = {};
    changed.agentIdleMinutes = -3;
    changed.hotspotSSID = "Phone \"5G\" ☎";
    changed.tmuxTargets = {"main:0.1"};
    changed.launchAtLoginInstall = "install-1";
    changed.lidCloseDefaultsNotice = LidCloseDefaultsChange{true, false};
    EXPECT_EQ(objectOf(changed).size(), 27);
    EXPECT_EQ(decodeJsonDocument<Config>(*encodeJsonDocument(changed)), changed);
}

TEST(Config, MissingKeysTakeTheirFallbacks) {
    struct Case {
        const char* json;
        std::function<void(Config&)> expected; // applied to a fresh Config
    };
    // A file without the lid-close keys decodes with both flags false, unlike the fresh Config's
    // true.
    const auto predatesLidCloseDefaults = [](Config& c) {
        c.lidCloseDefaultsApplied = false;
        c.muteOnLidClose = false;
    };
    // The mute fallback follows lidCloseDefaultsApplied. With applied true and mute missing, mute
    // stays true; with applied false or missing, mute becomes false. A mute value that is present
    // is kept as given. Null behaves like a missing key.
    const std::vector<Case> cases = {
        {"{}", predatesLidCloseDefaults},
        {R"({"lidCloseDefaultsApplied": null, "muteOnLidClose": null})", predatesLidCloseDefaults},
        {R"({"lidCloseDefaultsApplied": true})", [](Config&) {}},
        {R"({"lidCloseDefaultsApplied": false})", predatesLidCloseDefaults},
        {R"({"lidCloseDefaultsApplied": false, "muteOnLidClose": true})",
         [](Config& c) { c.lidCloseDefaultsApplied = false; }},
        {R"({"lidCloseDefaultsApplied": true, "muteOnLidClose": false})",
         [](Config& c) { c.muteOnLidClose = false; }},
        {R"({"muteOnLidClose": true})", [](Config& c) { c.lidCloseDefaultsApplied = false; }},
        // A present empty list stays empty; only missing or null takes the default table.
        {R"({"lidCloseDefaultsApplied": true, "presets": [], "freezeList": [], "agentList": []})",
         [](Config& c) {
             c.presets.clear();
             c.freezeList.clear();
             c.agentList.clear();
         }},
        {R"({"lidCloseDefaultsApplied": true, "presets": null, "freezeList": null})",
         [](Config&) {}},
        {R"({"lidCloseDefaultsApplied": true, "unknown": [1, {"x": null}], "hotspotSSID": "P"})",
         [](Config& c) { c.hotspotSSID = "P"; }},
        {R"({"lidCloseDefaultsApplied": true, "lidCloseDefaultsNotice": null,
             "launchAtLoginInstall": null})",
         [](Config&) {}},
        {R"({"lidCloseDefaultsApplied": true, "lidCloseDefaultsNotice":
             {"turnedOffFreezeAll": false, "turnedOnMute": true}})",
         [](Config& c) {
             // A complete notice object decodes field by field into the change.
             c.lidCloseDefaultsNotice = LidCloseDefaultsChange{false, true};
         }},
        {R"({"lidCloseDefaultsApplied": true, "agentIdleMinutes": 1e2, "defaultPreset": 60})",
         [](Config& c) {
             // 1e2 is an integral number in exponent form and is read as 100 for an integer field.
             c.agentIdleMinutes = 100;
             c.defaultPreset = 60;
         }},
    };
    for (const auto& c : cases) {
        Config expected;
        // Each case edits a fresh Config into the expected value before comparing.
        c.expected(expected);
        const auto config = decode(c.json);
        // Every case must decode; on failure the message shows the JSON and the decoder's
        // description.
        ASSERT_TRUE(config.has_value()) << c.json << config.error().description().toStdString();
        EXPECT_EQ(*config, expected) << c.json;
    }
}

TEST(Config, AnUnknownFocusFieldNeverFailsTheRead) {
    // Inside a Config, any focus value that is not exactly days, minutes or hours becomes hours.
    // That includes an unknown name, wrong capitalisation, a number, an object and null.
    const std::vector<std::pair<const char*, DurationField>> cases = {
        {R"("days")", DurationField::days},   {R"("minutes")", DurationField::minutes},
        {R"("hours")", DurationField::hours}, {R"("weeks")", DurationField::hours},
        {R"("Days")", DurationField::hours},  {"2", DurationField::hours},
        {"{}", DurationField::hours},         {"null", DurationField::hours},
    };
    for (const auto& [value, field] : cases) {
        // endFloor follows the focus field, which shows that decoding carries on past the
        // fallback.
        const QByteArray json =
            QByteArray(R"({"defaultFocusField": )") + value + R"(, "endFloor": 5})";
        const auto config = decodeJsonDocument<Config>(json);
        ASSERT_TRUE(config.has_value()) << value;
        EXPECT_EQ(config->defaultFocusField, field) << value;
        EXPECT_EQ(config->endFloor, 5) << value;
    }
    // The standalone decoder does report an unknown name, prefixed by the path it was given;
    // Config's read falls back to hours instead.
    const auto unknown = decodeDurationField(QJsonValue("weeks"), {"defaultFocusField"});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().description(), "defaultFocusField: unknown field weeks");
}

TEST(Config, AValueOfTheWrongTypeFailsTheWholeRead) {
    // Each message is prefixed with the key path, with a list index after a dot as in presets.1. A
    // fractional number for an integer field and a missing key inside the notice object are both
    // errors. A top-level array names Config itself.
    const std::vector<std::pair<const char*, QString>> cases = {
        {R"({"presets": "1800"})", "presets: Expected to decode Array<Double> but found a string "
                                   "instead."},
        {R"({"presets": [1800, null]})", "presets.1: Expected Double value but found null "
                                         "instead."},
        {R"({"agentIdleMinutes": 10.5})",
         "agentIdleMinutes: Parsed JSON number <10.5> does not fit in Int64."},
        {R"({"lowPowerFloor": true})",
         "lowPowerFloor: Expected to decode Int64 but found a Boolean instead."},
        {R"({"freezeAllApps": 0})", "freezeAllApps: Expected to decode Bool but found a number "
                                    "instead."},
        {R"({"freezeList": [1]})", "freezeList.0: Expected to decode String but found a number "
                                   "instead."},
        {R"({"muteOnLidClose": "yes"})",
         "muteOnLidClose: Expected to decode Bool but found a string instead."},
        {R"({"lidCloseDefaultsNotice": {"turnedOnMute": true}})",
         "lidCloseDefaultsNotice: No value associated with key turnedOffFreezeAll."},
        {R"({"lidCloseDefaultsNotice": true})", "lidCloseDefaultsNotice: Expected to decode "
                                                "LidCloseDefaultsChange but found a Boolean "
                                                "instead."},
        {R"({"launchAtLoginInstall": 1})",
         "launchAtLoginInstall: Expected to decode String but found a number instead."},
        {R"({"nudgeThreshold": "90"})",
         "nudgeThreshold: Expected to decode Double but found a string instead."},
        {R"(["presets"])", "Expected to decode Config but found an array instead."},
    };
    // Any single bad value makes the whole decode fail rather than falling back.
    for (const auto& [json, description] : cases) {
        const auto config = decode(json);
        ASSERT_FALSE(config.has_value()) << json;
        EXPECT_EQ(config.error().description(), description) << json;
    }
}

TEST(Config, NormalizeFloorsPutsTheBatteryFloorsInRange) {
    struct Case {
        qint64 low, end, newLow, newEnd;
    };
    // The table holds the low-power floor to 0–100 and the end floor to 0–95. A non-zero low-power
    // floor must sit at least 5 above the end floor, so 20/30 becomes 35/30, 1/1 becomes 6/1 and
    // 50/99 becomes 100/95. A low-power floor of 0 is left at 0, so 0/0 and -5/0 both end as 0/0.
    const std::vector<Case> cases = {
        {40, 10, 40, 10},  {150, 10, 100, 10}, {20, 30, 35, 30},   {40, 40, 45, 40},
        {50, 99, 100, 95}, {-5, 0, 0, 0},      {12, -3, 12, 0},    {0, 0, 0, 0},
        {5, 1, 5, 1},      {1, 1, 6, 1},       {100, 95, 100, 95},
    };
    // Each case starts from the defaults with only the two floors changed.
    for (const auto& c : cases) {
        Config config;
        config.lowPowerFloor = c.low;
        config.endFloor = c.end;
        const auto text = config.normalizeFloors();
        EXPECT_EQ(config.lowPowerFloor, c.newLow) << c.low << "/" << c.end;
        EXPECT_EQ(config.endFloor, c.newEnd) << c.low << "/" << c.end;
        // A message comes back exactly when either floor changed.
        EXPECT_EQ(text.has_value(), c.low != c.newLow || c.end != c.newEnd)
            << c.low << "/" << c.end;
    }
    Config config;
    config.lowPowerFloor = 150;
    // The message names both floors, including one that kept its value, as endFloor 10 -> 10
    // shows.
    EXPECT_EQ(config.normalizeFloors(),
              "battery floors corrected: lowPowerFloor 150 -> 100, endFloor 10 -> 10");
    config.lowPowerFloor = -5;
    config.endFloor = -1;
    EXPECT_EQ(config.normalizeFloors(),
              "battery floors corrected: lowPowerFloor -5 -> 0, endFloor -1 -> 0");
}

TEST(LidCloseDefaultsChange, NamesTheSwitchedSettings) {
    struct Case {
        bool freeze, mute;
        QString changes, notification, settings;
    };
    // One switched setting gives singular text with "it" and "The toggle"; both give "two
    // lid-close settings", "them" and "Both toggles"; neither gives empty strings for all three
    // texts.
    const std::vector<Case> cases = {
        {false, false, "", "", ""},
        {true, false, R"("Freeze every other app while the lid is closed" is now off)",
         R"(This update changed a lid-close setting: "Freeze every other app while the lid is )"
         R"(closed" is now off. To change it back, choose Settings… from the Wyndlark menu bar )"
         R"(icon and look under Lid-close actions.)",
         R"(This update changed a lid-close setting: "Freeze every other app while the lid is )"
         R"(closed" is now off. The toggle is below.)"},
        {false, true, R"("Mute audio on lid close" is now on)",
         R"(This update changed a lid-close setting: "Mute audio on lid close" is now on. To )"
         R"(change it back, choose Settings… from the Wyndlark menu bar icon and look under )"
         R"(Lid-close actions.)",
         R"(This update changed a lid-close setting: "Mute audio on lid close" is now on. The )"
         R"(toggle is below.)"},
        {true, true,
         R"("Freeze every other app while the lid is closed" is now off and "Mute audio on lid )"
         R"(close" is now on)",
         R"(This update changed two lid-close settings: "Freeze every other app while the lid )"
         R"(is closed" is now off and "Mute audio on lid close" is now on. To change them back, )"
         R"(choose Settings… from the Wyndlark menu bar icon and look under Lid-close actions.)",
         R"(This update changed two lid-close settings: "Freeze every other app while the lid )"
         R"(is closed" is now off and "Mute audio on lid close" is now on. Both toggles are )"
         R"(below.)"},
    };
    // Checks all three texts for each case: the bare change list, the notification body that
    // points to Settings, and the settings line that points to the toggle below.
    for (const auto& c : cases) {
        const LidCloseDefaultsChange change{c.freeze, c.mute};
        EXPECT_EQ(change.changes(), c.changes);
        EXPECT_EQ(change.notificationBody(), c.notification);
        EXPECT_EQ(change.settingsLine(), c.settings);
    }
}
