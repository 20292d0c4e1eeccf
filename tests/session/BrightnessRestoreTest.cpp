/*
 * Tests BrightnessRestore and the kept-level re-check through a SessionHarness with fake display,
 * keyboard, clock and journal. The pieces covered are the re-assert that writes pending levels
 * once after 2 s, the display write owed after Low Power Mode, and levels kept after a refused
 * restore. A kept level is read first, on lid undo or by the re-check timer, and written back,
 * cleared or left waiting depending on the reading. Tests drive undoLidActions,
 * settleDisplayAfterLowPower, dropDisplayWrite or keptRecheck directly and advance the clock. They
 * then compare the levels written, the didSettleBrightness calls, the journal fields and the log
 * lines.
 */
#include "support/SessionHarness.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::finish;
using testkit::pumpUntil;
using testkit::SessionHarness;
using Settled = std::pair<std::optional<float>, std::optional<float>>;

// Saves each level given and marks its restore as refused, which makes a later undo read the
// current level before writing. A level left out is neither saved nor refused.
RuntimeState kept(std::optional<float> display, std::optional<float> keyboard = std::nullopt) {
    RuntimeState journal;
    journal.savedDisplayBrightness = display;
    journal.displayRestoreRefused = display.has_value();
    journal.savedKeyboardBrightness = keyboard;
    journal.keyboardRestoreRefused = keyboard.has_value();
    return journal;
}

// Ends every waiting line: nothing changes, and the next reading comes after the 3 s interval of
// the re-check.
const QString kWaitTail = "; nothing written or cleared, tried again in 3.0 seconds";

// A saved display brightness in the journal means the display was darkened again. Its re-assert is
// then skipped while the keyboard's still runs.
TEST(BrightnessRestore, AReassertWritesEveryPendingLevelOnceUnlessDarkenedAgain) {
    for (const bool darkened : {false, true}) {
        SCOPED_TRACE(darkened ? "display darkened again" : "nothing darkened");
        SessionHarness harness;
        RuntimeState journal;
        if (darkened) {
            journal.savedDisplayBrightness = 0.1f;
        }
        harness.build(journal);
        SessionCore& core = *harness.core;

        // The second schedule fills in the keyboard level and keeps the display one. It also
        // restarts the 2 s timer: 1 + 1.9 s passes with no write, and the writes land 2 s after
        // the second schedule.
        core.brightness.scheduleReassert(0.6f, std::nullopt);
        harness.clock.advance(runtime::Seconds(1));
        core.brightness.scheduleReassert(std::nullopt, 0.3f);
        EXPECT_EQ(core.published.pendingReassert(), (PendingReassert{0.6f, 0.3f}));
        harness.clock.advance(runtime::Seconds(1.9));
        EXPECT_TRUE(harness.display.levelsSet.empty()) << "the second schedule replaced the first";
        harness.clock.advance(runtime::Seconds(0.1));

        EXPECT_EQ(harness.display.levelsSet, darkened ? std::vector<float>{} : std::vector{0.6f});
        EXPECT_EQ(harness.keyboard.levelsSet, std::vector{0.3f});
        EXPECT_EQ(harness.log.infos(),
                  (QStringList{darkened ? "display restore re-assert skipped: darkened again"
                                        : "display restore re-asserted (brightness 0.6)",
                               "keyboard restore re-asserted (brightness 0.3)"}));
        EXPECT_EQ(core.published.pendingReassert(), PendingReassert{});
        EXPECT_EQ(std::count(harness.changes.begin(), harness.changes.end(),
                             PublishedState::Field::reassertTask),
                  2);
    }
}

// displayRestoredUnderLowPower holds the display level owed once Low Power Mode is off. The cases
// cover writing it, dropping it for a display darkened again, a failed write, and waiting while
// the mode set by us is still on.
TEST(BrightnessRestore, TheDisplayOwedAfterLowPowerIsWrittenOnceTheModeIsOff) {
    struct Case {
        const char* name;
        RuntimeState journal;
        std::optional<DisplayPowerError> setFailure;
        std::vector<float> written;
        QStringList infos;
        QStringList errors;
    };
    RuntimeState owed;
    owed.displayRestoredUnderLowPower = 0.4f;
    RuntimeState darkenedAgain = owed;
    darkenedAgain.savedDisplayBrightness = 0.2f;
    RuntimeState stillOn = owed;
    stillOn.lowPowerSetByUs = true;
    const std::vector<Case> cases = {
        {"written",
         owed,
         {},
         {0.4f},
         {"display restored again after low power mode (brightness 0.4)"},
         {}},
        {"dropped when darkened again",
         darkenedAgain,
         {},
         {},
         {"display restore after low power mode dropped: darkened again"},
         {}},
        {"cleared when the write fails",
         owed,
         DisplayPowerError{"DisplayServicesSetBrightness failed (-1)"},
         {0.4f},
         {},
         {"display restore after low power mode failed: DisplayServicesSetBrightness failed (-1)"}},
        {"kept while our low power mode is on", stillOn, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(c.journal);
        harness.display.setFailure = c.setFailure;
        std::vector<std::optional<float>> settled;
        harness.core->published.setDidSettleBrightness(
            [&](std::optional<float> display, std::optional<float>) {
                settled.push_back(display);
            });

        harness.core->brightness.settleDisplayAfterLowPower();

        EXPECT_EQ(harness.display.levelsSet, c.written);
        EXPECT_EQ(harness.log.infos(), c.infos);
        EXPECT_EQ(harness.log.errors(), c.errors);
        // The owed level stays on disk only while our mode is on; every other case clears it,
        // including a failed write.
        EXPECT_EQ(harness.journalOnDisk().displayRestoredUnderLowPower,
                  c.journal.lowPowerSetByUs ? std::optional(0.4f) : std::nullopt);
        // Only a write that succeeded reports the level through didSettleBrightness and schedules
        // its re-assert.
        const bool written = c.written.size() == 1 && !c.setFailure;
        EXPECT_EQ(settled, written ? std::vector<std::optional<float>>{0.4f}
                                   : std::vector<std::optional<float>>{});
        EXPECT_EQ(harness.core->published.pendingReassert().display,
                  written ? std::optional(0.4f) : std::nullopt);
    }
}

// A level kept after a refused restore is written back only while a reading shows no level was
// set since: above 0 the user's level stands, a 0 is written over only while no reading above 0
// was recorded, and a reading under our Low Power Mode is recorded instead of acted upon.
TEST(BrightnessRestore, AKeptDisplayLevelIsWrittenBackOnlyWhileAReadingShowsNoLevelSetSince) {
    struct Case {
        const char* name;
        RuntimeState journal;
        std::optional<bool> lidClosed;
        bool asleep;
        float reading;
        std::vector<float> written;
        std::vector<Settled> settled;
        std::optional<float> savedLeft;
        std::optional<float> readLitLeft;
        QStringList infos;
    };
    // Records an earlier reading above 0, which makes a later reading of 0 ambiguous.
    RuntimeState readLit = kept(0.3f);
    readLit.keptDisplayReadLit = 0.3f;
    RuntimeState underOurMode = kept(0.3f);
    underOurMode.lowPowerSetByUs = true;
    const QString kept03 = "display brightness 0.3, kept after a refused restore, ";
    // A reading above 0 is the user's level and clears the save without a write. A 0 with no lit
    // reading recorded writes 0.3 back. The other cases wait, with the saved level and its record
    // unchanged.
    const std::vector<Case> cases = {
        {"reads 0.6",
         kept(0.3f),
         false,
         false,
         0.6f,
         {},
         {{0.6f, std::nullopt}},
         {},
         {},
         {"display brightness reads 0.6, set since its restore to 0.3 was refused; left as set, "
          "and the saved value cleared"}},
        {"reads 0 with nothing recorded",
         kept(0.3f),
         false,
         false,
         0.0f,
         {0.3f},
         {{0.3f, std::nullopt}},
         {},
         {},
         {"display restored (brightness 0.3)"}},
        {"reads 0 after a reading above 0",
         readLit,
         false,
         false,
         0.0f,
         {},
         {},
         0.3f,
         0.3f,
         {kept03 +
          "reads 0 after a reading above 0 showed its darkening undone; that 0 may be a "
          "level set since or one macOS still holds the panel at after a lid close, and "
          "only a reading above 0 tells them apart, so the kept value is not written" +
          kWaitTail}},
        {"reads 0.6 under our low power mode",
         underOurMode,
         false,
         false,
         0.6f,
         {},
         {},
         0.3f,
         0.3f,
         {kept03 +
          "reads 0.6 under our low power mode, which rescales it; that is not taken as a "
          "level set since" +
          kWaitTail}},
        {"lid not known to be open",
         kept(0.3f),
         std::nullopt,
         false,
         0.6f,
         {},
         {},
         0.3f,
         {},
         {kept03 + "not read: the lid is not known to be open" + kWaitTail}},
        {"display asleep",
         kept(0.3f),
         false,
         true,
         0.6f,
         {},
         {},
         0.3f,
         {},
         {kept03 + "not read: the display is asleep" + kWaitTail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        harness.build(c.journal);
        harness.lidClosed = c.lidClosed;
        harness.display.asleep = c.asleep;
        harness.display.level = c.reading;
        std::vector<Settled> settled;
        harness.core->published.setDidSettleBrightness(
            [&](std::optional<float> display, std::optional<float> keyboard) {
                settled.emplace_back(display, keyboard);
            });

        // undoLidActions reads each kept level before deciding whether to write it.
        finish(harness.core->lid.undoLidActions());

        EXPECT_EQ(harness.display.levelsSet, c.written);
        EXPECT_EQ(settled, c.settled);
        EXPECT_EQ(harness.journalOnDisk().savedDisplayBrightness, c.savedLeft);
        EXPECT_EQ(harness.journalOnDisk().keptDisplayReadLit, c.readLitLeft);
        EXPECT_EQ(harness.log.infos(), c.infos);
        // The re-check stays scheduled exactly while a saved display level is left.
        EXPECT_EQ(harness.core->keptRecheck.isScheduled(), c.savedLeft.has_value());
        EXPECT_EQ(harness.core->published.pendingReassert().display,
                  c.written.empty() ? std::nullopt : std::optional(c.written.front()));

        // Only a level written is written once more, 2 s later.
        harness.clock.advance(runtime::Seconds(2));
        // Each level written is written once more by the re-assert, so one write becomes two and
        // none stays none.
        EXPECT_EQ(harness.display.levelsSet.size(), c.written.size() * 2);
    }
}

// A lit keyboard reading clears the save and a 0 writes 0.4 back. A backlight that is suppressed
// or reads as absent leaves 0.4 kept and waiting.
TEST(BrightnessRestore, AKeptKeyboardLevelIsClearedWhenLitAndWrittenBackWhenDark) {
    struct Case {
        const char* name;
        bool suppressed;
        std::optional<float> reading;
        std::vector<float> written;
        std::optional<float> savedLeft;
        QString line;
    };
    const std::vector<Case> cases = {
        {"reads 0.5",
         false,
         0.5f,
         {},
         {},
         "keyboard backlight reads 0.5, set since its restore to 0.4 was refused; left as set, "
         "and the saved value cleared"},
        {"reads 0", false, 0.0f, {0.4f}, {}, "keyboard backlight restored (brightness 0.4)"},
        {"suppressed",
         true,
         0.5f,
         {},
         0.4f,
         "keyboard backlight 0.4, kept after a refused restore, not read: macOS has the backlight "
         "suppressed or dimmed" +
             kWaitTail},
        {"no backlight",
         false,
         std::nullopt,
         {},
         0.4f,
         "keyboard backlight 0.4, kept after a refused restore, not read: it reads as absent" +
             kWaitTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        // Only the keyboard level is kept, so the display plays no part.
        harness.build(kept(std::nullopt, 0.4f));
        harness.lidClosed = false;
        harness.keyboard.suppressedOrDimmed = c.suppressed;
        harness.keyboard.level = c.reading;

        finish(harness.core->lid.undoLidActions());

        EXPECT_EQ(harness.keyboard.levelsSet, c.written);
        EXPECT_EQ(harness.journalOnDisk().savedKeyboardBrightness, c.savedLeft);
        EXPECT_EQ(harness.log.infos(), QStringList{c.line});
    }
}

// A kept level whose write fails is owed again as an ordinary restore; a re-check that finds it
// so with no session running ends as for a dirty journal, inside its own transaction.
TEST(BrightnessRestore, AKeptLevelWhoseWriteFailsIsOwedAgainAndWithoutASessionEndsTheRecheck) {
    for (const bool session : {false, true}) {
        SCOPED_TRACE(session ? "during a session" : "without a session");
        SessionHarness harness;
        harness.build(kept(0.3f));
        harness.lidClosed = false;
        harness.display.level = 0.0f;
        harness.display.setFailure = DisplayPowerError{"DisplayServicesSetBrightness failed (-1)"};
        if (session) {
            harness.core->published.setSession(
                Session{harness.clock.now(), harness.clock.now(), {}});
        }

        // restart begins the re-check, whose first reading is due 3 s later. That reading finds 0
        // and tries to write 0.3, and the write fails.
        harness.core->keptRecheck.restart();
        harness.clock.advance(runtime::Seconds(3));
        ASSERT_TRUE(pumpUntil([&] { return harness.core->published.failCount() == 1; }));
        // Waiting for the lock to be free lets any end transaction finish before the journal and
        // the ends are inspected.
        ASSERT_TRUE(pumpUntil([&] { return harness.lockIsFree(); }));

        EXPECT_EQ(harness.core->published.lastError(),
                  "could not restore display brightness: DisplayServicesSetBrightness failed (-1)");
        const RuntimeState left = harness.journalOnDisk();
        EXPECT_EQ(left.savedDisplayBrightness, 0.3f);
        // The refused flag is cleared while 0.3 stays saved, so the level is owed again like any
        // restore.
        EXPECT_FALSE(left.displayRestoreRefused) << "owed again as an ordinary restore";
        // Without a session, the re-check ends the run with EndReason::backstop inside its own
        // transaction; during a session nothing is ended.
        EXPECT_EQ(harness.endsInTransaction,
                  session ? std::vector<EndReason>{} : std::vector{EndReason::backstop});
        EXPECT_EQ(harness.log.infos().contains("brightness re-check: a kept value failed to "
                                               "restore; ending as for a dirty journal"),
                  !session);
        EXPECT_FALSE(harness.core->keptRecheck.isScheduled()) << "nothing is kept any more";
    }
}

TEST(BrightnessRestore, DroppingTheDisplayWriteOwedAfterLowPowerKeepsThePendingKeyboardReassert) {
    for (const bool owed : {true, false}) {
        SCOPED_TRACE(owed ? "a display write owed" : "none owed");
        SessionHarness harness;
        RuntimeState journal;
        if (owed) {
            journal.displayRestoredUnderLowPower = 0.6f;
        }
        harness.build(journal);
        BrightnessRestore& brightness = harness.core->brightness;
        brightness.scheduleReassert(0.6f, 0.3f);

        // When a display write is owed, dropping it also cancels the pending display re-assert and
        // logs the reason. When none is owed, the display re-assert still fires. Either way the
        // keyboard re-assert runs after 2 s.
        brightness.dropDisplayWrite("the mode was cleared by someone else");
        harness.clock.advance(runtime::Seconds(2));

        EXPECT_EQ(harness.display.levelsSet, owed ? std::vector<float>{} : std::vector{0.6f});
        EXPECT_EQ(harness.keyboard.levelsSet, std::vector{0.3f});
        EXPECT_EQ(harness.log.infos().contains("display restore after low power mode dropped: the "
                                               "mode was cleared by someone else"),
                  owed);
        EXPECT_EQ(harness.journalOnDisk().displayRestoredUnderLowPower, std::nullopt);
    }
}

// While a kept level waits it is read every 3 s for 20 readings, then every 60 s; the 20th
// reading says so once.
TEST(BrightnessRestore, AWaitingLevelIsReadEveryThreeSecondsTwentyTimesThenEveryMinute) {
    SessionHarness harness;
    RuntimeState journal = kept(0.3f);
    journal.keptDisplayReadLit = 0.3f;
    harness.build(journal);
    harness.lidClosed = false;
    harness.display.level = 0.0f;
    harness.core->published.setSession(Session{harness.clock.now(), harness.clock.now(), {}});
    finish(harness.core->lid.undoLidActions());
    // The undo itself takes the first reading, and the re-check takes every later one.
    ASSERT_EQ(harness.display.reads, 1);

    const QString stillSo =
        "display brightness 0.3, kept after a refused restore, reads 0 after a reading above 0 "
        "showed its darkening undone; that 0 may be a level set since or one macOS still holds "
        "the panel at after a lid close, and only a reading above 0 tells them apart, so the kept "
        "value is not written; still so after 20 readings, so it is read again every 60.0 seconds "
        "while it waits";
    for (int reading = 1; reading <= 25; ++reading) {
        SCOPED_TRACE(reading);
        // Readings 1 to 20 come 3 s apart, and readings 21 to 25 come 60 s apart.
        const double delay = reading <= 20 ? 3 : 60;
        // 0.1 s before a reading is due the count has not moved, which pins each interval exactly.
        harness.clock.advance(runtime::Seconds(delay - 0.1));
        EXPECT_EQ(harness.display.reads, reading);
        harness.clock.advance(runtime::Seconds(0.1));
        ASSERT_TRUE(pumpUntil([&] { return harness.display.reads == reading + 1; }));
        ASSERT_TRUE(pumpUntil([&] { return harness.core->keptRecheck.isScheduled(); }));
        EXPECT_EQ(harness.core->keptRecheck.attempt(), reading);
        // Only the 20th reading logs the switch to the slower pace; readings 21 to 25 stay silent.
        EXPECT_EQ(harness.log.infos().count(stillSo), reading < 20 ? 0 : 1);
    }
    // A 0 after a lit reading is never written, however long it waits.
    EXPECT_TRUE(harness.display.levelsSet.empty());
}

// With the lid not known to be open nothing is read; that is said once, the count starts again,
// and the level is looked at every minute until the lid is seen open.
TEST(BrightnessRestore, TheRecheckWaitsForTheLidToOpenAndSaysSoOnce) {
    SessionHarness harness;
    RuntimeState journal = kept(0.3f);
    journal.keptDisplayReadLit = 0.3f;
    harness.build(journal);
    harness.lidClosed = false;
    harness.display.level = 0.0f;
    harness.core->published.setSession(Session{harness.clock.now(), harness.clock.now(), {}});
    finish(harness.core->lid.undoLidActions());
    // Returns how many readings one clock advance caused. The 100 ms pump limit lets an advance
    // that causes none return 0 instead of failing.
    const auto readOnce = [&](double seconds) {
        const int before = harness.display.reads;
        harness.clock.advance(runtime::Seconds(seconds));
        pumpUntil([&] { return harness.display.reads > before; }, std::chrono::milliseconds(100));
        EXPECT_TRUE(pumpUntil([&] { return harness.core->keptRecheck.isScheduled(); }));
        return harness.display.reads - before;
    };
    EXPECT_EQ(readOnce(3), 1);
    EXPECT_EQ(readOnce(3), 1);
    ASSERT_EQ(harness.core->keptRecheck.attempt(), 2);

    // With the lid closed, the next 3 s tick reads nothing and sets attempt back to 0. The
    // following ticks come a minute apart.
    harness.lidClosed = true;
    const QString closed = "brightness re-check: the lid is not known to be open, so the kept "
                           "value is not read; checked again every 60.0 seconds until it is";
    EXPECT_EQ(readOnce(3), 0);
    EXPECT_EQ(harness.core->keptRecheck.attempt(), 0);
    // The minute tick still reads nothing, and the waiting line is not logged again.
    EXPECT_EQ(readOnce(59.9), 0);
    EXPECT_EQ(readOnce(0.1), 0);
    EXPECT_EQ(harness.log.infos().count(closed), 1);

    harness.lidClosed = false;
    // Once the lid is open again, the minute tick reads, attempt becomes 1, and the 3 s pace
    // resumes.
    EXPECT_EQ(readOnce(60), 1);
    EXPECT_EQ(harness.core->keptRecheck.attempt(), 1);
    EXPECT_EQ(readOnce(3), 1) << "fast again once the lid was seen open";
}

} // namespace
} // namespace wyndlark
