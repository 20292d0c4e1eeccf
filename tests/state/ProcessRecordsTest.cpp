/*
 * Tests the JSON and one-line encodings of FrozenProcess, ProcessIdentity and
 * UnfinishedCommandRecord. decode and encoded wrap decodeJsonDocument and encodeJsonDocument, so
 * each case is one JSON string in or one parsed object out. FrozenProcess keeps its identity's
 * three keys flat beside pid and reads them in order. It stops at the first one missing or null,
 * leaving the identity empty without error. UnfinishedCommandRecord nests the identity under its
 * own key and requires all of it. The line form has four space-separated fields, is written only
 * when it reads back as the same value, and is read with strict rules for fields and numbers.
 */
#include "app/state/FrozenProcess.h"
#include "app/state/JsonCodec.h"
#include "app/state/UnfinishedCommandRecord.h"
#include "support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wyndlark;

namespace {

template <typename T>
std::expected<T, DecodingError> decode(const char* json) {
    return decodeJsonDocument<T>(QByteArray(json));
}

// A failed encode counts as a test failure, and an empty object is returned so that the caller's
// comparison also fails instead of reading an empty result.
template <typename T>
QJsonObject encoded(const T& value) {
    const auto bytes = encodeJsonDocument(value);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
}

// The fields are in the order startedAt, startedAtMicros, bootSession, as the JSON keys below
// show.
const ProcessIdentity identity{1800000000, 250000, QStringLiteral("BOOT-A")};

} // namespace

TEST(FrozenProcess, ReadsTheIdentityOnlyWhenAllThreeKeysAreThere) {
    struct Case {
        const char* json;
        std::optional<ProcessIdentity> identity;
    };
    // The keys are read in the order startedAt, startedAtMicros, bootSession; the first one
    // missing or null ends the identity as nullopt, and keys after it are never type-checked.
    const std::vector<Case> cases = {
        {R"({"pid": 7})", std::nullopt},
        {R"({"pid": 7, "startedAt": 1800000000, "bootSession": "BOOT-A"})", std::nullopt},
        {R"({"pid": 7, "startedAt": 1800000000, "startedAtMicros": 250000})", std::nullopt},
        {R"({"pid": 7, "startedAt": 1800000000, "startedAtMicros": 250000,
             "bootSession": "BOOT-A"})",
         identity},
        {R"({"pid": 7, "startedAt": null, "startedAtMicros": 250000, "bootSession": "B"})",
         std::nullopt},
        // A key the rule skips is never looked at, whatever it holds.
        {R"({"pid": 7, "startedAtMicros": "x", "bootSession": 3})", std::nullopt},
        {R"({"pid": 7, "startedAt": 1800000000, "bootSession": 3})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto process = decode<FrozenProcess>(c.json);
        ASSERT_TRUE(process.has_value()) << c.json << process.error().description().toStdString();
        EXPECT_EQ(process->pid, 7);
        EXPECT_EQ(process->identity, c.identity) << c.json;
    }
}

TEST(FrozenProcess, RefusesWrongTypesOfKeysItReads) {
    // Each message names the key and then the problem; a fraction or a value above 2147483647 does
    // not fit the 32-bit pid, and a key read before a missing one is still type-checked.
    const std::vector<std::pair<const char*, QString>> cases = {
        {R"({})", "No value associated with key pid."},
        {R"({"pid": null})", "pid: Expected Int32 value but found null instead."},
        {R"({"pid": true})", "pid: Expected to decode Int32 but found a Boolean instead."},
        {R"({"pid": 10.5})", "pid: Parsed JSON number <10.5> does not fit in Int32."},
        {R"({"pid": 2147483648})", "pid: Parsed JSON number <2147483648> does not fit in Int32."},
        {R"({"pid": 1, "startedAt": "1"})",
         "startedAt: Expected to decode Int64 but found a string instead."},
        {R"({"pid": 1, "startedAt": 1, "startedAtMicros": 1.5})",
         "startedAtMicros: Parsed JSON number <1.5> does not fit in Int32."},
        {R"({"pid": 1, "startedAt": 1, "startedAtMicros": 1, "bootSession": false})",
         "bootSession: Expected to decode String but found a Boolean instead."},
    };
    for (const auto& [json, description] : cases) {
        const auto process = decode<FrozenProcess>(json);
        ASSERT_FALSE(process.has_value()) << json;
        EXPECT_EQ(process.error().description(), description) << json;
    }
}

TEST(FrozenProcess, WritesTheIdentityFlatBesideThePid) {
    EXPECT_EQ(encoded(FrozenProcess{12, std::nullopt}),
              QJsonDocument::fromJson(R"({"pid": 12})").object());
    const FrozenProcess full{34, identity};
    // The identity's fields sit at the top level beside pid, not in a nested object; with no
    // identity only pid is written.
    EXPECT_EQ(encoded(full), QJsonDocument::fromJson(R"({"pid": 34, "startedAt": 1800000000,
        "startedAtMicros": 250000, "bootSession": "BOOT-A"})")
                                 .object());
    // Encoding then decoding gives back an equal value.
    EXPECT_EQ(decodeJsonDocument<FrozenProcess>(*encodeJsonDocument(full)), full);
}

TEST(FrozenProcess, LineRoundTripsEveryIdentityItCanCarry) {
    // The edges of each field: pid at the 32-bit maximum, startedAt at the 64-bit maximum,
    // microseconds at 999999, and a boot session that is not ASCII.
    const std::vector<FrozenProcess> processes = {
        {34, identity},
        {1, ProcessIdentity{0, 0, QStringLiteral("b")}},
        {2147483647, ProcessIdentity{9223372036854775807, 999999, QStringLiteral("é-boot")}},
    };
    for (const FrozenProcess& process : processes) {
        const auto line = process.encodeLine();
        ASSERT_TRUE(line.has_value()) << process.pid;
        EXPECT_EQ(FrozenProcess::decodeLine(*line), process) << line->toStdString();
    }
    // Fields in the order pid, startedAt, startedAtMicros, bootSession, separated by single
    // spaces.
    EXPECT_EQ((FrozenProcess{34, identity}.encodeLine()),
              QStringLiteral("34 1800000000 250000 BOOT-A"));
    // What the line cannot carry is never written, so it cannot be misread.
    const std::vector<FrozenProcess> unprovable = {
        {34, std::nullopt},
        {0, identity},
        {-3, identity},
        {34, ProcessIdentity{-1, 0, QStringLiteral("B")}},
        {34, ProcessIdentity{1, -1, QStringLiteral("B")}},
        {34, ProcessIdentity{1, 1000000, QStringLiteral("B")}},
        {34, ProcessIdentity{1, 0, QString()}},
        {34, ProcessIdentity{1, 0, QStringLiteral("B C")}},
        {34, ProcessIdentity{1, 0, QStringLiteral("B\nsleep")}},
    };
    // Each case breaks one rule: no identity, a pid of 0 or less, a negative start, microseconds
    // outside 0 to 999999, or a boot session that is empty or holds a space or a newline, which
    // would add fields or split the line.
    for (const FrozenProcess& process : unprovable) {
        EXPECT_EQ(process.encodeLine(), std::nullopt)
            << process.pid << " "
            << (process.identity ? process.identity->bootSession : "-").toStdString();
    }
}

TEST(FrozenProcess, DecodesALineStrictlyOrNotAtAll) {
    // Explicit signs are accepted, even -0 for the microseconds, since the values still parse to
    // integers in range.
    EXPECT_EQ(FrozenProcess::decodeLine(QStringLiteral("+42 +1700000000 -0 boot-A")),
              (FrozenProcess{42, ProcessIdentity{1700000000, 0, QStringLiteral("boot-A")}}));
    const char* const malformed[] = {
        "",                           // nothing
        "42 1 2",                     // three fields
        "42 1 2 b c",                 // five fields
        " 42 1 2 b",                  // a leading space: an empty first field
        "42  1 2 b",                  // two spaces in a row
        "42 1 2 b ",                  // a trailing space
        "42\t1 2 b",                  // a tab is not a separator
        "42 1 2 b\n",                 // a line feed ends up in the boot session
        "42 1 2 b\r",                 // so does a carriage return
        "0 1 2 b",                    // pid 0
        "-3 1 2 b",                   // a negative pid
        "2147483648 1 2 b",           // a pid beyond 32 bits
        "4x 1 2 b",                   // not a number
        "٤٢ 1 2 b",                   // digits of another script
        "42 -1 2 b",                  // a start before 1970
        "42 9223372036854775808 2 b", // a start beyond 64 bits
        "42 1 1000000 b",             // microseconds past a second
        "42 1 -1 b",                  // negative microseconds
        "42 1 2 b\u00a0c",            // a no-break space in the boot session
    };
    // The separator is exactly one ASCII space, numbers take only ASCII digits with an optional
    // sign and must be in range, and whitespace of any kind in the boot session makes the whole
    // line invalid.
    for (const char* line : malformed) {
        EXPECT_EQ(FrozenProcess::decodeLine(QString::fromUtf8(line)), std::nullopt) << line;
    }
}

TEST(ProcessIdentity, ReadsExactIntegersBeyondDoublePrecision) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so reading it back
    // unchanged shows the integer is not taken through a double; JSON also accepts the -1
    // microseconds and the empty boot session that the line form refuses.
    const auto read = decode<ProcessIdentity>(
        R"({"startedAt": 9007199254740993, "startedAtMicros": -1, "bootSession": ""})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->startedAt, 9007199254740993LL);
    EXPECT_EQ(read->startedAtMicros, -1);
    // Whole numbers written with an exponent or fraction are still whole numbers.
    EXPECT_EQ(
        decode<ProcessIdentity>(R"({"startedAt": 1e3, "startedAtMicros": 2.0, "bootSession": ""})")
            ->startedAt,
        1000);
    // 1e19 is above the 64-bit maximum of about 9.22e18, so it is refused.
    EXPECT_FALSE(
        decode<ProcessIdentity>(R"({"startedAt": 1e19, "startedAtMicros": 0, "bootSession": ""})")
            .has_value());
    // Inside ProcessIdentity every key is required, unlike the flat form in FrozenProcess, where
    // missing keys leave the identity empty.
    const auto missing = decode<ProcessIdentity>(R"({"startedAt": 1, "startedAtMicros": 0})");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), DecodingError::Kind::keyNotFound);
    EXPECT_EQ(missing.error().key(), "bootSession");
}

TEST(UnfinishedCommandRecord, LeavesAnAbsentIdentityOutAndReadsNullAsAbsent) {
    // A record without identity; since is a wall time, written as a UTC string in whole seconds.
    const UnfinishedCommandRecord record{
        4242, QStringLiteral("/usr/bin/sudo -n /usr/bin/pmset -a disablesleep 0"),
        runtime::wallTime(1800000000), std::nullopt};
    const auto object = encoded(record);
    // QJsonObject::keys() returns the keys sorted, and identity is left out instead of being
    // written as null.
    EXPECT_EQ(object.keys(), (QStringList{"command", "pid", "since"}));
    EXPECT_EQ(object.value("since").toString(), "2027-01-15T08:00:00Z");
    EXPECT_EQ(decodeJsonDocument<UnfinishedCommandRecord>(*encodeJsonDocument(record)), record);

    // An explicit null identity reads as absent, and an unknown key such as extra is ignored.
    const auto withNull = decode<UnfinishedCommandRecord>(
        R"({"pid": 1, "command": "c", "since": "2027-01-15T08:00:00Z", "identity": null,
            "extra": [1, 2]})");
    ASSERT_TRUE(withNull.has_value());
    EXPECT_FALSE(withNull->identity.has_value());

    auto withIdentity = record;
    withIdentity.identity = identity;
    // Here the identity is a nested object, unlike the flat keys of FrozenProcess.
    EXPECT_EQ(encoded(withIdentity).value("identity").toObject().keys(),
              (QStringList{"bootSession", "startedAt", "startedAtMicros"}));
    EXPECT_EQ(decodeJsonDocument<UnfinishedCommandRecord>(*encodeJsonDocument(withIdentity)),
              withIdentity);
}

TEST(UnfinishedCommandRecord, NeedsTheWholeIdentityAndAStrictDate) {
    // Errors inside the nested identity are prefixed with identity:, and since accepts only whole
    // seconds ending in Z or a numeric offset, so a fractional second is refused.
    const std::vector<std::pair<const char*, QString>> cases = {
        {R"({"pid": 1, "command": "c", "since": "2027-01-15T08:00:00Z",
             "identity": {"startedAt": 1, "startedAtMicros": 2}})",
         "identity: No value associated with key bootSession."},
        {R"({"pid": 1, "command": "c", "since": "2027-01-15T08:00:00.5Z"})",
         "since: 2027-01-15T08:00:00.5Z is not a date in the form 2027-01-15T08:00:00Z or "
         "2027-01-15T10:00:00+02:00"},
        {R"({"pid": 1, "command": "c", "since": 1800000000})",
         "since: Expected to decode String but found a number instead."},
        {R"({"pid": 1, "command": "c"})", "No value associated with key since."},
        {R"({"pid": 1, "command": "c", "since": "2027-01-15T08:00:00Z", "identity": []})",
         "identity: Expected to decode ProcessIdentity but found an array instead."},
    };
    for (const auto& [json, description] : cases) {
        const auto record = decode<UnfinishedCommandRecord>(json);
        ASSERT_FALSE(record.has_value()) << json;
        EXPECT_EQ(record.error().description(), description) << json;
    }
}
