/*
 * Tests the single-line JSON form of an island activity exchanged with peers. It checks the key,
 * the distant-past start time, a round trip with and without `trailing`, the variants a peer may
 * write, and texts `fromJson` must refuse. The sample starts 12.75 seconds before the reference
 * date and is read back from texts holding -12.75, so `startedAt` is written as seconds relative
 * to that reference.
 */
#include "app/ui/island/IslandActivity.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::ui {
namespace {

// 2001-01-01 in seconds since 1970.
constexpr double kReference = 978307200.0;

// Every field is set, including `trailing`, so the round trip covers the optional member.
IslandActivity sample() {
    return {.bundle = QStringLiteral("com.example.Peer"),
            .pid = 4321,
            .priority = 7,
            .startedAt = runtime::wallTime(kReference - 12.75),
            .alive = true,
            .presenting = false,
            .trailing = 46.0};
}

TEST(IslandActivityTest, KeyAndDistantPastAreWhatPeersExpect) {
    // The key joins the bundle and the pid with '#'.
    EXPECT_EQ(sample().key(), QStringLiteral("com.example.Peer#4321"));
    // The distant past is checked as a fixed offset before the reference, converted to seconds
    // since 1970.
    EXPECT_EQ(runtime::secondsSince1970(IslandActivity::distantPast()), kReference - 63114076800.0);
}

TEST(IslandActivityTest, RoundTripsWithAndWithoutTrailing) {
    IslandActivity withTrailing = sample();
    IslandActivity withoutTrailing = sample();
    withoutTrailing.trailing.reset();
    // The copy without `trailing` also flips `alive` and starts at the distant past, so the round
    // trip covers a false flag and the far end of the time range.
    withoutTrailing.alive = false;
    withoutTrailing.startedAt = IslandActivity::distantPast();
    for (const IslandActivity& activity : {withTrailing, withoutTrailing}) {
        const auto text = activity.toJson();
        ASSERT_TRUE(text.has_value());
        EXPECT_FALSE(text->contains('\n'));
        // `trailing` is written only when present; an absent value is left out, not written as
        // null.
        EXPECT_EQ(text->contains("\"trailing\""), activity.trailing.has_value()) << text->data();
        const auto back = IslandActivity::fromJson(*text);
        ASSERT_TRUE(back.has_value()) << text->data();
        EXPECT_EQ(*back, activity) << text->data();
    }
}

TEST(IslandActivityTest, ReadsWhatAPeerMayWrite) {
    struct Case {
        const char* name;
        const char* text;
        IslandActivity expected;
    };
    IslandActivity base = sample();
    // Most peer texts omit `trailing`, so the expected activities start from a sample without it.
    base.trailing.reset();
    IslandActivity wholeDoubles = base;
    // Expected when the priority arrives in exponent form and the pid as 4321.0: whole doubles are
    // accepted as integers.
    wholeDoubles.priority = 9007199254740992;
    IslandActivity largest = base;
    // The largest 64-bit priority must be read exactly as written.
    largest.priority = 9223372036854775807;
    IslandActivity trailing = base;
    trailing.trailing = 12.5;
    const std::vector<Case> cases = {
        {"null trailing is absent, unknown keys ignored",
         R"({"x":[1],"trailing":null,"presenting":false,"alive":true,"startedAt":-12.75,
            "priority":7,"pid":4321,"bundle":"com.example.Peer"})",
         base},
        {"integers written as whole doubles",
         R"({"bundle":"com.example.Peer","pid":4321.0,"priority":9.007199254740992e15,
            "startedAt":-12.75,"alive":true,"presenting":false})",
         wholeDoubles},
        {"a 64-bit integer written exactly",
         R"({"bundle":"com.example.Peer","pid":4321,"priority":9223372036854775807,
            "startedAt":-12.75,"alive":true,"presenting":false})",
         largest},
        {"fractional trailing",
         R"({"bundle":"com.example.Peer","pid":4321,"priority":7,"startedAt":-12.75,
            "alive":true,"presenting":false,"trailing":12.5})",
         trailing},
    };
    for (const Case& c : cases) {
        const auto decoded = IslandActivity::fromJson(c.text);
        ASSERT_TRUE(decoded.has_value())
            << c.name << ": " << qPrintable(decoded.error().description());
        EXPECT_EQ(*decoded, c.expected) << c.name;
    }
}

TEST(IslandActivityTest, RefusesWhatIsNoActivity) {
    // The smallest valid text, accepted first so each refusal below is caused by its own edit.
    const QByteArray valid =
        R"({"bundle":"b","pid":1,"priority":1,"startedAt":0,"alive":true,"presenting":false})";
    ASSERT_TRUE(IslandActivity::fromJson(valid).has_value());
    // Each case replaces one field of the valid text (or the whole text).
    struct Case {
        const char* name;
        const char* from;
        const char* to;
    };
    const std::vector<Case> cases = {
        {"not JSON", valid.constData(), "{"},
        {"an array", valid.constData(), "[]"},
        {"trailing garbage", valid.constData(), R"({"bundle":"b"} x)"},
        {"bundle missing", R"("bundle":"b",)", ""},
        {"bundle a number", R"("bundle":"b")", R"("bundle":5)"},
        {"pid a text", R"("pid":1)", R"("pid":"1")"},
        {"pid fractional", R"("pid":1)", R"("pid":1.5)"},
        {"pid beyond 32 bits", R"("pid":1)", R"("pid":2147483648)"},
        {"priority missing", R"("priority":1,)", ""},
        {"priority null", R"("priority":1)", R"("priority":null)"},
        {"priority beyond 64 bits", R"("priority":1)", R"("priority":9223372036854775808)"},
        {"priority far beyond 64 bits", R"("priority":1)", R"("priority":-1e300)"},
        {"startedAt a text", R"("startedAt":0)", R"("startedAt":"2001-01-01")"},
        {"alive a number", R"("alive":true)", R"("alive":1)"},
        {"presenting null", R"("presenting":false)", R"("presenting":null)"},
        {"trailing a text", R"("presenting":false)", R"("presenting":false,"trailing":"4")"},
    };
    for (const Case& c : cases) {
        QByteArray text = valid;
        // `replace` swaps every occurrence of `from`, and the assertion after it requires the case
        // to have changed the text. Cases whose `from` is the whole valid text replace it
        // entirely.
        text.replace(c.from, c.to);
        ASSERT_NE(text, valid) << c.name;
        EXPECT_FALSE(IslandActivity::fromJson(text).has_value()) << c.name << ": " << text.data();
    }
}

} // namespace
} // namespace wyndlark::ui
