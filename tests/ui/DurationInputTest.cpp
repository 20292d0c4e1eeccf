/*
 * Checks DurationInput, a days, hours and minutes entry built from three optional boxes. Digits
 * are appended to one box at a time, each box keeps its own cap (30 days, 23 hours, 59 minutes)
 * and at most two digits, and a refused digit leaves the whole input unchanged. backspace drops
 * the last digit and empties a box rather than leaving 0. total() turns the boxes into seconds
 * only when the length is positive and every box is within its cap. The field order and each
 * field's placeholder and help text are checked too.
 */
#include "app/ui/components/DurationInput.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace wyndlark::ui {
namespace {

using Field = DurationInput::Field;

// Each case types a run of digits into one box of a fresh input. After every step it checks
// whether append took the digit, what the box then holds, and whether canAcceptDigit still allows
// another digit.
TEST(DurationInputTest, TypingIntoABoxFollowsItsCapAndTwoDigits) {
    struct Step {
        std::int64_t digit;
        bool taken;
        std::optional<std::int64_t> value;
        bool canAcceptAfter;
    };
    struct Case {
        const char* name;
        Field field;
        std::vector<Step> steps;
    };
    // canAcceptDigit looks ahead at the cap. With days holding 3, the next value could be 30 or
    // less, so it is true; with days holding 4, the smallest next value is 40, which is over 30,
    // so it is false at once. Minutes holding 6 likewise could only become 60 or more.
    const std::vector<Case> cases = {
        {"a second zero is refused, then 7 replaces the 0",
         Field::hours,
         {{0, true, 0, true}, {0, false, 0, true}, {7, true, 7, false}}},
        {"days take 30 and nothing more",
         Field::days,
         {{3, true, 3, true}, {0, true, 30, false}, {1, false, 30, false}}},
        {"days refuse 31", Field::days, {{3, true, 3, true}, {1, false, 3, true}}},
        {"days holding 4 can take no more", Field::days, {{4, true, 4, false}}},
        {"hours take 23 but not 24",
         Field::hours,
         {{2, true, 2, true}, {4, false, 2, true}, {3, true, 23, false}}},
        {"minutes take 59", Field::minutes, {{5, true, 5, true}, {9, true, 59, false}}},
        {"minutes after 6 take no second digit",
         Field::minutes,
         {{6, true, 6, false}, {0, false, 6, false}}},
        {"digits outside 0 to 9",
         Field::minutes,
         {{10, false, std::nullopt, true}, {-1, false, std::nullopt, true}}},
    };
    for (const auto& c : cases) {
        DurationInput input;
        for (const auto& step : c.steps) {
            // The copy is taken before append so that a refused digit can be shown to leave every
            // box as it was, not just the one typed into.
            const DurationInput before = input;
            EXPECT_EQ(input.append(step.digit, c.field), step.taken) << c.name << " " << step.digit;
            EXPECT_EQ(input.box(c.field), step.value) << c.name << " " << step.digit;
            EXPECT_EQ(input.canAcceptDigit(c.field), step.canAcceptAfter) << c.name;
            if (!step.taken) {
                EXPECT_EQ(input, before) << c.name;
            }
        }
        // Only the box typed into changed.
        for (const auto other : DurationInput::allFields) {
            if (other != c.field) {
                EXPECT_EQ(input.box(other), std::nullopt) << c.name;
            }
        }
    }
}

// Backspacing 45 gives 4 and then an empty box. A third backspace on the empty box returns false
// and changes nothing, so the input equals a default one again.
TEST(DurationInputTest, BackspaceEmptiesASingleDigitRatherThanLeavingZero) {
    DurationInput input;
    input.minutes = 45;
    EXPECT_TRUE(input.backspace(Field::minutes));
    EXPECT_EQ(input.minutes, 4);
    EXPECT_TRUE(input.backspace(Field::minutes));
    EXPECT_EQ(input.minutes, std::nullopt);
    EXPECT_FALSE(input.backspace(Field::minutes));
    EXPECT_EQ(input, DurationInput{});

    input.hours = 0;
    EXPECT_TRUE(input.backspace(Field::hours));
    EXPECT_EQ(input.hours, std::nullopt);
}

// Days count 86400 s, hours 3600 s and minutes 60 s. One day and five minutes is 86400 + 300 =
// 86700, and the largest, 30 d 23 h 59 m, is 2592000 + 82800 + 3540 = 2678340. Zero, any box over
// its cap, a negative box and the smallest int64 in days all give nullopt; that last one must be
// refused without overflowing.
TEST(DurationInputTest, TotalNeedsAPositiveLengthWithinTheCaps) {
    struct Case {
        const char* name;
        DurationInput input;
        std::optional<double> total;
    };
    const std::vector<Case> cases = {
        {"fresh", {}, std::nullopt},
        {"all zero", {0, 0, 0}, std::nullopt},
        {"a day and five minutes", {1, std::nullopt, 5}, 86700.0},
        {"the largest", {30, 23, 59}, 2678340.0},
        {"days above the cap", {31, std::nullopt, std::nullopt}, std::nullopt},
        {"minutes above the cap", {std::nullopt, std::nullopt, 60}, std::nullopt},
        {"negative", {std::nullopt, -1, 30}, std::nullopt},
        {"hugely negative days do not overflow",
         {std::numeric_limits<std::int64_t>::min(), 1, std::nullopt},
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.input.total(), c.total) << c.name;
    }
    // An empty box is not a box holding 0.
    EXPECT_NE((DurationInput{std::nullopt, 0, std::nullopt}), DurationInput{});
}

// allFields fixes the order days, hours, minutes. Each field has a placeholder and a help text.
TEST(DurationInputTest, FieldsHaveTheirTextsInOrder) {
    EXPECT_EQ(DurationInput::allFields,
              (std::array<Field, 3>{Field::days, Field::hours, Field::minutes}));
    const std::vector<std::tuple<Field, QString, QString>> texts = {
        {Field::days, "Days", "Up to 30 days"},
        {Field::hours, "Hours", QStringLiteral("0\u201323")},
        {Field::minutes, "Minutes", QStringLiteral("0\u201359")},
    };
    for (const auto& [field, placeholder, help] : texts) {
        EXPECT_EQ(DurationInput::placeholder(field), placeholder);
        EXPECT_EQ(DurationInput::help(field), help);
    }
}

} // namespace
} // namespace wyndlark::ui
