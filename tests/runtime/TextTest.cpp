/*
 * Tests the text helpers against fixed expected strings. describe writes doubles and floats in the
 * shortest form that reads back. truncated cuts a double to an integer string toward zero. iso8601
 * and dateDescription write whole UTC seconds, clamped to the range they can show. quoted and
 * visibleControls escape text in two different ways, and parseIso8601 accepts only two strict
 * forms. The last test joins writer and parser by reading back what iso8601 writes.
 */
#include "runtime/Text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace wyndlark;

// Whole values keep a trailing ".0". The cases pin where plain notation gives way to exponent
// notation on both sides: 9007199254740991 is still plain while 9007199254740992 takes exponent
// form, and 0.0001 is plain while 0.00001 becomes 1e-05. Signed zero keeps its sign, and
// infinities and NaN are written as words.
TEST(Text, DescribesDoublesAsTheShortestTextThatReadsBack) {
    const std::vector<std::pair<double, QString>> cases = {
        {1.0, "1.0"},
        {0.75, "0.75"},
        {5.0, "5.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1800000000.0, "1800000000.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {9007199254740991.0, "9007199254740991.0"},
        {9007199254740992.0, "9.007199254740992e+15"},
        {1.5e20, "1.5e+20"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& [value, text] : cases) {
        // The loop shares one assertion, so streaming the value names the case that failed.
        EXPECT_EQ(text::describe(value), text) << value;
    }
}

// A float is described at float precision: 0.1f gives "0.1", not the longer digits its widening to
// double would show. Exponent form starts at a smaller magnitude than for doubles, with 16777216
// already written as 1.6777216e+07.
TEST(Text, DescribesFloatsAtTheirOwnPrecision) {
    EXPECT_EQ(text::describe(0.1f), "0.1");
    EXPECT_EQ(text::describe(0.75f), "0.75");
    EXPECT_EQ(text::describe(1.0f), "1.0");
    EXPECT_EQ(text::describe(16777216.0f), "1.6777216e+07");
}

// The fraction is dropped toward zero, so -0.5 gives "0" with no sign. NaN maps to "0", and the
// infinities saturate at the signed 64-bit extremes instead of overflowing.
TEST(Text, TruncatesTowardZero) {
    const std::vector<std::pair<double, QString>> cases = {
        {2.9, "2"},
        {10.0, "10"},
        {0.999, "0"},
        {-0.5, "0"},
        {-2.9, "-2"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "9223372036854775807"},
        {-std::numeric_limits<double>::infinity(), "-9223372036854775808"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(text::truncated(value), text) << value;
    }
}

TEST(Text, WritesDatesInUtcWithoutFraction) {
    // The .75 fraction is dropped in both writers, not rounded up. iso8601 separates with "T" and
    // ends with "Z"; dateDescription uses a space and ends with "+0000".
    const auto time = runtime::wallTime(1800000000.75);
    EXPECT_EQ(text::iso8601(time), "2027-01-15T08:00:00Z");
    EXPECT_EQ(text::dateDescription(time), "2027-01-15 08:00:00 +0000");
    EXPECT_EQ(text::iso8601(runtime::wallTime(0)), "1970-01-01T00:00:00Z");
}

// Seconds beyond the writable range saturate at the first or last second that can be shown, and
// NaN lands on second 0. No input makes dateDescription fail.
TEST(Text, DatesOutOfRangeAreClampedToTheNearestOneThatCanBeWritten) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {1e300, "9999-12-31 23:59:59 +0000"},
        {std::numeric_limits<double>::infinity(), "9999-12-31 23:59:59 +0000"},
        {-1e300, "0001-01-01 00:00:00 +0000"},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01 00:00:00 +0000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::dateDescription(runtime::wallTime(c.seconds)), c.text) << c.seconds;
    }
}

TEST(Text, QuotesAndEscapesLikeALiteral) {
    EXPECT_EQ(text::quoted("plain"), "\"plain\"");
    EXPECT_EQ(text::quoted("a\"b\\c\n\t'"), "\"a\\\"b\\\\c\\n\\t\\'\"");
    EXPECT_EQ(text::quoted(QString(QChar(0x1b))), "\"\\u{1b}\"");
    EXPECT_EQ(text::quoted("é"), "\"é\"");
}

TEST(Text, ControlCharactersBecomeVisibleAndEverythingElseStays) {
    const std::pair<QString, QString> cases[] = {
        {"Editor\nreconcile: session valid until 2099",
         "Editor\\nreconcile: session valid until 2099"},
        {"a\r\nb", "a\\r\\nb"},
        {QStringLiteral("\x1b[2Jclear"), "\\u001b[2Jclear"},
        {QString(QChar(0)) + "nul", "\\u0000nul"},
        {QString(QChar(0x7f)), "\\u007f"},
        {QString(QChar(0x85)) + QChar(0x9b), "\\u0085\\u009b"},
        {QString(QChar(0x2028)) + QChar(0x2029), "\\u2028\\u2029"},
        // Our own texts: tabs, quotes, backslashes and letters from any script pass as they are.
        {"tab\there \"q\" \\n é ’ 😀", "tab\there \"q\" \\n é ’ 😀"},
        {"", ""},
    };
    for (const auto& [input, shown] : cases) {
        EXPECT_EQ(text::visibleControls(input), shown) << input.toStdString();
    }
}

// An offset is subtracted to reach UTC: 10:00 at +02:00 and 06:30 at -01:30 both give 1800000000.
// +23:59 is the largest offset accepted, and -00:00 is taken as UTC. Leap days are checked against
// the year, so one century year is accepted and another refused.
TEST(Text, ParsesExactlyTheTwoStrictDateForms) {
    const auto eight = runtime::wallTime(1800000000); // 2027-01-15T08:00:00Z
    const std::vector<std::pair<const char*, double>> accepted = {
        {"2027-01-15T08:00:00Z", 1800000000},
        {"2027-01-15T10:00:00+02:00", 1800000000},
        {"2027-01-15T08:00:00-00:00", 1800000000},
        {"2027-01-15T08:00:00+00:00", 1800000000},
        {"2027-01-15T06:30:00-01:30", 1800000000},
        {"2027-01-16T07:59:00+23:59", 1800000000},
        {"1970-01-01T00:00:00Z", 0},
        {"2028-02-29T00:00:00Z", 1835395200},
        {"2000-02-29T12:00:00Z", 951825600},
        {"9999-12-31T23:59:59Z", 253402300799},
    };
    for (const auto& [input, seconds] : accepted) {
        const auto parsed = text::parseIso8601(QString::fromLatin1(input));
        ASSERT_TRUE(parsed.has_value()) << input;
        EXPECT_EQ(runtime::secondsSince1970(*parsed), seconds) << input;
    }
    // The optional is compared directly with wallTime(1800000000), so the offset form yields the
    // very same instant, not just the same seconds count.
    EXPECT_EQ(text::parseIso8601(QStringLiteral("2027-01-15T10:00:00+02:00")), eight);

    // Every field sits at a fixed position with fixed width, so a fraction, missing zone, stray
    // space, other separator or short field is refused. Calendar and clock values out of range are
    // refused too, never normalised.
    const std::vector<const char*> rejected = {
        "",
        "2027-01-15T08:00:00.000Z", // fraction
        "2027-01-15T08:00:00.0Z",
        "2027-01-15 08:00:00Z",     // space instead of T
        "2027-01-15t08:00:00Z",     // lower-case t
        "2027-01-15T08:00:00z",     // lower-case z
        "2027-01-15T10:00:00+0200", // offset without colon
        "2027-01-15T08:00:00",      // no zone
        "2027-01-15T08:00:00Z ",
        " 2027-01-15T08:00:00Z",
        "1969-12-31T23:59:59Z", // before 1970
        "2027-02-30T08:00:00Z", // 30th of February
        "2027-02-29T08:00:00Z", // not a leap year
        "1900-02-29T08:00:00Z",
        "2027-13-01T08:00:00Z",
        "2027-00-10T08:00:00Z",
        "2027-01-00T08:00:00Z",
        "2027-01-15T24:00:00Z", // hour 24
        "2027-01-15T08:60:00Z",
        "2027-01-15T08:00:60Z",      // second 60
        "2027-01-15T08:00:00+24:00", // offset hours 24
        "2027-01-15T08:00:00+02:60", // offset minutes 60
        "2027-01-15T08:00:00*02:00",
        "2027-01-15T08:00:00+02-00",
        "2027-01-15T08:00:00+0a:00",
        "2027/01/15T08:00:00Z",
        "2027-01-15T08-00-00Z",
        "+027-01-15T08:00:00Z",
        "2027-1-15T08:00:00Z ",
        "2027-01-15T08:0 :00Z",
        "20270115T080000Z",
    };
    for (const char* input : rejected) {
        EXPECT_FALSE(text::parseIso8601(QString::fromLatin1(input)).has_value()) << input;
    }
    // Non-ASCII digits are refused, and the length counts bytes, not characters.
    EXPECT_FALSE(text::parseIso8601(QStringLiteral("２027-01-15T08:00:00Z")).has_value());
}

// Round trip over whole and fractional seconds, up to 253402300799, the last second the writer can
// show.
TEST(Text, ReadsBackEveryDateItWrites) {
    for (const double seconds :
         {0.0, 1.0, 951825600.0, 1800000000.75, 4102444800.0, 253402300799.0}) {
        const auto written = text::iso8601(runtime::wallTime(seconds));
        const auto parsed = text::parseIso8601(written);
        ASSERT_TRUE(parsed.has_value()) << written.toStdString();
        // The expected value is the floor, not the rounded value, because iso8601 drops the
        // fraction: 1800000000.75 reads back as 1800000000.
        EXPECT_EQ(runtime::secondsSince1970(*parsed), std::floor(seconds));
    }
}
