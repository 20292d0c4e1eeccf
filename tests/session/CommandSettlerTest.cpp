/*
 * Tests core.settler.settleAfterCommand against a journal that claims Low Power Mode as ours. The
 * settler reads the mode from the sleep guard and keeps or clears the claim in the journal. It
 * logs one line, asks for a resync without a lid replay, and re-reads after 30 s only if the read
 * failed.
 */
#include "support/SessionHarness.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::FakeSleepGuard;
using testkit::pumpUntil;
using testkit::SessionHarness;

// After a privileged command exited, Low Power Mode that the journal claims as ours is checked.
TEST(CommandSettler, TheLowPowerCheckConfirmsWhatTheJournalClaimsAndRetriesWhatItCannotRead) {
    // on and unreadable set up the sleep guard's reading. calls are its recorded calls after the
    // 30 s advance. stillClaimed is lowPowerSetByUs on disk, and line is the info or error line
    // expected.
    struct Case {
        const char* name;
        bool on;
        bool unreadable;
        std::vector<FakeSleepGuard::Call> calls;
        bool stillClaimed;
        QString line;
    };
    // The shape of one recorded read: isLowPowerModeOn with no argument.
    const FakeSleepGuard::Call read{"isLowPowerModeOn", std::nullopt, false};
    // Worked through: on keeps the claim after one read, off records a read and a
    // setLowPowerMode(false) call and clears it, and an unreadable mode keeps the claim with a
    // second read 30 s later.
    const std::vector<Case> cases = {
        {"still on",
         true,
         false,
         {read},
         true,
         "low power mode reads on after the power command; still journaled as ours"},
        {"off",
         false,
         false,
         {read, {"setLowPowerMode", false, true}},
         false,
         "low power mode confirmed off after the power command; ownership cleared from the "
         "journal"},
        {"unreadable",
         false,
         true,
         {read, read},
         true,
         "could not read low power mode after the power command; ownership kept in the journal "
         "and checked again in 30 s: `pmset -g custom` failed with status 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionHarness harness;
        RuntimeState journal;
        journal.lowPowerSetByUs = true;
        harness.build(journal);
        SessionCore& core = *harness.core;
        core.published.setSession(Session{harness.clock.now(), harness.clock.now(), {}});
        std::vector<bool> resyncs;
        core.published.setResyncAfterCommand([&](bool lid) { resyncs.push_back(lid); });
        harness.sleepGuard.lowPowerOn = c.on;
        if (c.unreadable) {
            // The failure reads as `pmset -g custom` with status 1, which ends the expected
            // unreadable line.
            harness.sleepGuard.readFailure = SleepGuardError{"pmset -g custom", 1, {}};
        }

        auto settling = core.settler.settleAfterCommand();
        ASSERT_TRUE(pumpUntil([&] { return !resyncs.empty(); }));
        // In every case one resync asks for no lid replay.
        EXPECT_EQ(resyncs, std::vector<bool>{false}) << "the power state is re-evaluated";
        EXPECT_EQ(harness.journalOnDisk().lowPowerSetByUs, c.stillClaimed);
        EXPECT_TRUE(harness.log.lines().size() >= 1);
        const QStringList all = harness.log.infos() + harness.log.errors();
        EXPECT_TRUE(all.contains(c.line)) << all.join('\n').toStdString();

        // Thirty seconds on, pumping waits up to 200 ms for a second resync. Only the unreadable
        // case makes a second read and logs the retry line.
        harness.clock.advance(runtime::Seconds(30));
        pumpUntil([&] { return resyncs.size() > 1; }, std::chrono::milliseconds(200));
        EXPECT_EQ(harness.sleepGuard.calls, c.calls) << "only an unfinished check is retried";
        EXPECT_EQ(harness.log.infos().contains("retrying the low power check after the power "
                                               "command"),
                  c.unreadable);
    }
}

} // namespace
} // namespace wyndlark
