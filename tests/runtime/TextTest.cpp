#include "runtime/Text.h"

#include <gtest/gtest.h>
#include <limits>

using namespace wyndlark;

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
        EXPECT_EQ(text::describe(value), text) << value;
    }
}

TEST(Text, DescribesFloatsAtTheirOwnPrecision) {
    EXPECT_EQ(text::describe(0.1f), "0.1");
    EXPECT_EQ(text::describe(0.75f), "0.75");
    EXPECT_EQ(text::describe(1.0f), "1.0");
    EXPECT_EQ(text::describe(16777216.0f), "1.6777216e+07");
}

TEST(Text, WritesDatesInUtcWithoutFraction) {
    const auto time = runtime::wallTime(1800000000.75);
    EXPECT_EQ(text::iso8601(time), "2027-01-15T08:00:00Z");
    EXPECT_EQ(text::dateDescription(time), "2027-01-15 08:00:00 +0000");
    EXPECT_EQ(text::iso8601(runtime::wallTime(0)), "1970-01-01T00:00:00Z");
}

TEST(Text, QuotesAndEscapesLikeALiteral) {
    EXPECT_EQ(text::quoted("plain"), "\"plain\"");
    EXPECT_EQ(text::quoted("a\"b\\c\n\t'"), "\"a\\\"b\\\\c\\n\\t\\'\"");
    EXPECT_EQ(text::quoted(QString(QChar(0x1b))), "\"\\u{1b}\"");
    EXPECT_EQ(text::quoted("é"), "\"é\"");
}
