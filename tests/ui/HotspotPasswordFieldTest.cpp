/*
 * Tests the field's own state logic, with no event loop or store. It covers how a read's answer is
 * used, read again or dropped, how the button title is chosen, what counts as an edit, and how a
 * save sets the request counter and what read its end asks for. A read carries a request token and
 * a network name, plus the edit count at its start when it may still fill the text. `finish`
 * compares these with the field's request, edits and text and with the network configured now, and
 * either applies the answer, returns a new read for the current network, or leaves the field
 * untouched.
 */
#include "app/ui/settings/network/HotspotPasswordField.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

// How a read's edit count relates to the field's 3 edits: current carries 3, stale carries 2, and
// none carries no count, so the read may only bring a notice.
enum class Edits { current, stale, none };

struct FinishCase {
    Edits edits;
    bool tokenCurrent;
    bool fieldEmpty;
    bool sameNetwork;
    // Expected: absent for dropped, else used or read again.
    enum class Kind { used, readAgain, dropped } kind;
    QString password;
    QString notice;
    // The field's request counter expected after the answer.
    qint64 request;
    // The read `finish` must hand back, set only for the read-again kind.
    std::optional<HotspotRead> again;
};

// Every combination of an answer's currency against the field's state. The field stands at
// request 5 and 3 edits with the notice "old"; the read answers "saved" with the notice "new"
// for Home. A read again for Office carries a raised token only when the read was current, and
// the edit count only when it may still fill.
TEST(HotspotPasswordFieldTest, TheFinishStepOverEveryCombination) {
    using K = FinishCase::Kind;
    // A read again carries the edit count 3 when it may still fill the text, and no count when it
    // only brings a notice.
    const std::optional<qint64> fills = 3;
    const std::optional<qint64> notices;
    // Row two traces the common case: a current read for Home answers after the network became
    // Office, so the token rises from 5 to 6 and Office is read again with the edit count. A stale
    // token (4) with current edits and an empty field still fills "saved" on the same network but
    // leaves the notice "old". On another network it reads again under token 4 without raising the
    // request.
    const std::vector<FinishCase> cases = {
        {Edits::current, true, true, true, K::used, "saved", "new", 5, {}},
        {Edits::current, true, true, false, K::readAgain, "", "old", 6, {{6, "Office", fills}}},
        {Edits::current, true, false, true, K::used, "typed", "new", 5, {}},
        {Edits::current,
         true,
         false,
         false,
         K::readAgain,
         "typed",
         "old",
         6,
         {{6, "Office", notices}}},
        {Edits::current, false, true, true, K::used, "saved", "old", 5, {}},
        {Edits::current, false, true, false, K::readAgain, "", "old", 5, {{4, "Office", fills}}},
        {Edits::current, false, false, true, K::dropped, "typed", "old", 5, {}},
        {Edits::current, false, false, false, K::dropped, "typed", "old", 5, {}},
        {Edits::stale, true, true, true, K::used, "", "new", 5, {}},
        {Edits::stale, true, true, false, K::readAgain, "", "old", 6, {{6, "Office", notices}}},
        {Edits::stale, true, false, true, K::used, "typed", "new", 5, {}},
        {Edits::stale,
         true,
         false,
         false,
         K::readAgain,
         "typed",
         "old",
         6,
         {{6, "Office", notices}}},
        {Edits::stale, false, true, true, K::dropped, "", "old", 5, {}},
        {Edits::stale, false, true, false, K::dropped, "", "old", 5, {}},
        {Edits::stale, false, false, true, K::dropped, "typed", "old", 5, {}},
        {Edits::stale, false, false, false, K::dropped, "typed", "old", 5, {}},
        {Edits::none, true, true, true, K::used, "", "new", 5, {}},
        {Edits::none, true, true, false, K::readAgain, "", "old", 6, {{6, "Office", notices}}},
        {Edits::none, true, false, true, K::used, "typed", "new", 5, {}},
        {Edits::none,
         true,
         false,
         false,
         K::readAgain,
         "typed",
         "old",
         6,
         {{6, "Office", notices}}},
        {Edits::none, false, true, true, K::dropped, "", "old", 5, {}},
        {Edits::none, false, true, false, K::dropped, "", "old", 5, {}},
        {Edits::none, false, false, true, K::dropped, "typed", "old", 5, {}},
        {Edits::none, false, false, false, K::dropped, "typed", "old", 5, {}},
    };
    for (const FinishCase& c : cases) {
        // Labels every failure with the combination under test, since all cases share one loop.
        SCOPED_TRACE(testing::Message() << "edits " << static_cast<int>(c.edits)
                                        << ", token current " << c.tokenCurrent << ", empty "
                                        << c.fieldEmpty << ", same network " << c.sameNetwork);
        HotspotPasswordField field;
        field.request = 5;
        field.edits = 3;
        field.notice = "old";
        field.password = c.fieldEmpty ? "" : "typed";
        const HotspotPasswordField before = field;
        // Maps the case's Edits to the edit count the read carries.
        const std::optional<qint64> readEdits = c.edits == Edits::current ? std::optional<qint64>(3)
                                                : c.edits == Edits::stale ? std::optional<qint64>(2)
                                                                          : std::nullopt;
        // Token 5 equals the field's request; 4 stands for an earlier, superseded read.
        const HotspotRead read{c.tokenCurrent ? 5 : 4, "Home", readEdits};
        const HotspotReadResult result =
            field.finish(read, {"saved", "new"}, c.sameNetwork ? "Home" : "Office");

        switch (c.kind) {
        case K::used:
            EXPECT_TRUE(result.is<HotspotReadResult::Used>());
            break;
        case K::readAgain:
            ASSERT_TRUE(result.is<HotspotReadResult::ReadAgain>());
            EXPECT_EQ(result.as<HotspotReadResult::ReadAgain>()->read, *c.again);
            break;
        case K::dropped:
            EXPECT_TRUE(result.is<HotspotReadResult::Dropped>());
            // A dropped answer must leave every member as it was, not just the text and notice.
            EXPECT_EQ(field, before) << "a dropped answer changes nothing";
            break;
        }
        EXPECT_EQ(field.password, c.password);
        EXPECT_EQ(field.notice, c.notice);
        EXPECT_EQ(field.request, c.request);
        EXPECT_EQ(field.edits, 3) << "an answer never counts as an edit";
    }
}

// A read started for Home without filling answers with no notice; as the newest read, its absent
// notice replaces "old" instead of being skipped.
TEST(HotspotPasswordFieldTest, AnAbsentNoticeOfTheNewestReadClearsTheOldOne) {
    HotspotPasswordField field;
    field.notice = "old";
    const HotspotRead read = field.startRead("Home", false);
    EXPECT_TRUE(field.finish(read, {"", std::nullopt}, "Home").is<HotspotReadResult::Used>());
    EXPECT_EQ(field.notice, std::nullopt);
}

// The stored network name is compared after trimming, while the password must match exactly,
// spaces included. Saving overrides both and shows "Saving…".
TEST(HotspotPasswordFieldTest, TheButtonTitle) {
    HotspotPasswordField field;
    field.stored = HotspotStored{"Home", "pa ss", std::nullopt};
    field.password = "pa ss";
    EXPECT_EQ(field.buttonTitle(" Home\n"), "Saved") << "the name is trimmed";
    EXPECT_EQ(field.buttonTitle("Office"), "Save");
    field.password = "pa ss ";
    EXPECT_EQ(field.buttonTitle("Home"), "Save") << "the password is not trimmed";
    field.saving = true;
    EXPECT_EQ(field.buttonTitle("Home"), "Saving…");

    HotspotPasswordField deleted;
    deleted.stored = HotspotStored{"Home", "", std::nullopt};
    // A delete stores an empty password, so an empty field on that network counts as saved.
    EXPECT_EQ(deleted.buttonTitle("Home"), "Saved") << "a delete leaves the empty field saved";
}

// `type` returns whether the text changed and counts only such changes. The first empty text
// matches the initial empty field, so "a" and "ab" give 2 edits.
TEST(HotspotPasswordFieldTest, OnlyADifferentTextCountsAsAnEdit) {
    HotspotPasswordField field;
    EXPECT_FALSE(field.type(""));
    EXPECT_EQ(field.edits, 0);
    EXPECT_TRUE(field.type("a"));
    EXPECT_TRUE(field.type("ab"));
    EXPECT_FALSE(field.type("ab"));
    EXPECT_EQ(field.edits, 2);
}

// A load started with filling is dropped once a save starts.
TEST(HotspotPasswordFieldTest, AFinishedSaveMakesEveryEarlierReadStale) {
    HotspotPasswordField field;
    field.password = "secret";
    const HotspotRead load = field.startRead("Home", true);
    field.startSave();
    EXPECT_TRUE(field.saving);
    EXPECT_TRUE(field.finish(load, {"other", "n"}, "Home").is<HotspotReadResult::Dropped>())
        << "a started save makes the load stale and its edits old";

    // The save stored for Home and the configured " Home " trims to the same name, so no further
    // read is needed. The request ends at 3, which later reads must carry to count as current.
    const auto read = field.finishSave(
        HotspotStoreOutcome::Stored{HotspotStored{"Home", "secret", "Old"}}, " Home ");
    EXPECT_EQ(read, std::nullopt);
    EXPECT_FALSE(field.saving);
    EXPECT_EQ(field.stored, (HotspotStored{"Home", "secret", "Old"}));
    EXPECT_EQ(field.request, 3);

    field.notice = "old";
    // A failed save clears `stored` and replaces the notice with the failure's text.
    EXPECT_EQ(field.finishSave(HotspotStoreOutcome::Failed{"Could not save"}, "Home"),
              std::nullopt);
    EXPECT_EQ(field.stored, std::nullopt);
    EXPECT_EQ(field.notice, "Could not save");
    EXPECT_EQ(field.password, "secret") << "the text stays for another attempt";
}

// The save stored for Home but " Office" is configured now, so `finishSave` clears the notice and
// returns a read for Office. That read carries the request 3 and no edit count, so it can only
// bring Office's notice.
TEST(HotspotPasswordFieldTest, ASaveForANetworkNoLongerConfiguredAsksForTheNewOnesNotice) {
    HotspotPasswordField field;
    field.notice = "old";
    field.startSave();
    const auto read = field.finishSave(
        HotspotStoreOutcome::Stored{HotspotStored{"Home", "x", std::nullopt}}, " Office");
    EXPECT_EQ(read, (HotspotRead{3, "Office", std::nullopt}));
    EXPECT_EQ(field.request, 3);
    EXPECT_EQ(field.notice, std::nullopt);
    // `stored` names Home, so the trimmed Office does not match and the button offers Save.
    EXPECT_EQ(field.buttonTitle(" Office"), "Save");
}

} // namespace
} // namespace wyndlark::ui
