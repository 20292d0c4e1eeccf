/*
 * Checks DurationParser::seconds, which reads typed text as a positive length in seconds or gives
 * nullopt. The rows show that d, h and m suffixes in either case add up in any order and may
 * repeat, that a bare number counts as minutes, and that surrounding whitespace is trimmed. They
 * also show refusals for zero, a sign other than +, decimals, words, a tab between parts, a
 * non-ASCII digit and any value whose scaling or sum overflows 64 bits.
 */
#include "app/ui/components/DurationParser.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace wyndlark::ui {
namespace {

TEST(DurationParserTest, ReadsTypedLengths) {
    const std::vector<std::pair<QString, std::optional<double>>> rows = {
        {"30m", 1800},
        {"2h", 7200},
        {"1h30m", 5400},
        {"1h 30m", 5400},
        {"30m1h", 5400},
        {"1m1m", 120},
        {"1 5m", 900},
        {"3d", 259200},
        {"90", 5400},
        {"+90", 5400},
        {"2H", 7200},
        {" \n 2h\t ", 7200},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"0m", std::nullopt},
        {"0h0m", std::nullopt},
        {"1h30", std::nullopt},
        {"h", std::nullopt},
        {"1.5h", std::nullopt},
        {"30 minutes", std::nullopt},
        {"2hrs", std::nullopt},
        {"1h\t30m", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"  \t ", std::nullopt},
        {QString(20, u'9'), std::nullopt},
        {"153722867280912931", std::nullopt}, // fits 64 bits, times 60 does not
        {"153722867280912930", 153722867280912930.0 * 60},
        {QString(20, u'9') + "m", std::nullopt},
        {"106751991167301d", std::nullopt},
        {"106751991167300h106751991167300d", std::nullopt}, // each fits, the sum does not
        {QStringLiteral("\u0661h"), std::nullopt},          // an Arabic-Indic one
    };
    // A bare number is read as minutes, so "90" is 90 × 60 = 5400. In "1 5m" the digits join into
    // 15 minutes, 900 s. "1h30" is refused because a bare number may not follow a unit.
    for (const auto& [text, seconds] : rows) {
        EXPECT_EQ(DurationParser::seconds(text), seconds) << text.toStdString();
    }
}

} // namespace
} // namespace wyndlark::ui
