#include "app/shell/application/LaunchWindows.h"
#include "app/shell/application/QuitHandshake.h"
#include "runtime/Completion.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using testkit::pumpUntil;

// A quit ends the session first; only an end that left nothing to this run terminates.
TEST(QuitHandshake, TheEndsOutcomeDecidesAndASecondRequestWhileEndingIsCancelled) {
    struct Case {
        EndOutcome outcome;
        bool terminates;
    };
    const std::vector<Case> cases = {
        {EndOutcome::Restored{}, true},
        {EndOutcome::Incomplete{true}, true},
        {EndOutcome::Incomplete{false}, false},
        {EndOutcome::PrivilegedCommandRunning{4242}, false},
        {EndOutcome::Locked{}, false},
        {EndOutcome::SessionRetained{}, false},
        {EndOutcome::JournalUnreadable{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.description().toStdString());
        testkit::LogCapture log;
        runtime::Completion<EndOutcome> outcome;
        int ends = 0;
        std::vector<bool> replies;
        QuitHandshake quit(
            [&]() -> QCoro::Task<EndOutcome> {
                ++ends;
                auto waiting = outcome.wait();
                co_return co_await waiting;
            },
            [&](bool terminate) { replies.push_back(terminate); });

        EXPECT_EQ(quit.shouldTerminate(), TerminateReply::terminateLater);
        ASSERT_TRUE(pumpUntil([&] { return ends == 1; }));
        EXPECT_EQ(quit.shouldTerminate(), TerminateReply::terminateCancel);
        outcome.set(c.outcome);
        ASSERT_TRUE(pumpUntil([&] { return !replies.empty(); }));
        EXPECT_EQ(replies, std::vector<bool>{c.terminates});
        EXPECT_EQ(ends, 1) << "the cancelled request started no end";
        EXPECT_EQ(quit.terminating(), c.terminates);
        const QStringList deferred =
            c.terminates ? QStringList{}
                         : QStringList{"quit deferred: recovery still pending (" +
                                       c.outcome.description() + "); staying to retry"};
        EXPECT_EQ(log.errors(), deferred);
        if (!c.terminates) {
            // A later quit is taken again.
            outcome = runtime::Completion<EndOutcome>();
            EXPECT_EQ(quit.shouldTerminate(), TerminateReply::terminateLater);
            outcome.set(EndOutcome::Restored{});
            ASSERT_TRUE(pumpUntil([&] { return replies.size() == 2; }));
            EXPECT_TRUE(replies.back());
        }
    }
}

// The setup window opens at the first launch and while setup is incomplete; once complete, the
// settings window opens once while no hotspot network is named, never again after that.
TEST(LaunchWindows, TheFirstRunFlagsOverSuccessiveLaunches) {
    testkit::SimulatedMachine machine;
    ASSERT_TRUE(machine.error().isEmpty());
    struct Launch {
        bool setupComplete;
        QString hotspot;
        int setupShown;
        int settingsShown;
    };
    const std::vector<Launch> launches = {
        {true, "", 1, 0},      // first launch, everything granted: setup once all the same
        {false, "", 1, 0},     // incomplete again: setup again
        {true, "   \n", 0, 1}, // complete, a name of white space: settings, once
        {true, "", 0, 0},      // never again for that reason
    };
    const platform::UserDefaults defaults(QStringLiteral("app.wyndlark.Wyndlark"));
    for (std::size_t i = 0; i < launches.size(); ++i) {
        SCOPED_TRACE(i);
        const Launch& launch = launches[i];
        int setup = 0;
        int settings = 0;
        const LaunchWindows windows(
            defaults, [&] { return launch.hotspot; }, [&] { ++setup; }, [&] { ++settings; });
        windows.afterSetupRefresh(launch.setupComplete);
        EXPECT_EQ(setup, launch.setupShown);
        EXPECT_EQ(settings, launch.settingsShown);
        EXPECT_TRUE(defaults.boolValue(LaunchWindows::kSetupShown));
        EXPECT_EQ(defaults.boolValue(LaunchWindows::kHotspotSetupShown), i >= 2);
    }

    // A named hotspot never opens the settings, even with the flag absent.
    testkit::SimulatedMachine fresh;
    int settings = 0;
    const LaunchWindows named(
        defaults, [] { return QStringLiteral("Phone"); }, [] {}, [&] { ++settings; });
    named.openSettingsForHotspotIfNeeded();
    EXPECT_EQ(settings, 0);
    EXPECT_FALSE(defaults.boolValue(LaunchWindows::kHotspotSetupShown));
}

} // namespace
} // namespace wyndlark
