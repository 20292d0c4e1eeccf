#include "SessionHarness.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::SessionHarness;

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
        EXPECT_EQ(harness.journalOnDisk().displayRestoredUnderLowPower,
                  c.journal.lowPowerSetByUs ? std::optional(0.4f) : std::nullopt);
        const bool written = c.written.size() == 1 && !c.setFailure;
        EXPECT_EQ(settled, written ? std::vector<std::optional<float>>{0.4f}
                                   : std::vector<std::optional<float>>{});
        EXPECT_EQ(harness.core->published.pendingReassert().display,
                  written ? std::optional(0.4f) : std::nullopt);
    }
}

} // namespace
} // namespace wyndlark
