/*
 * Calls AppUpdater's update-framework callbacks directly, on an updater whose framework was never
 * started. The tests check the events passed to the handler given to setEvents, the install block
 * kept for a downloaded update, and the pending version used for scheduled-update reminders. They
 * also check the lines logged through LogCapture.
 */
#include "app/shell/updates/AppUpdater.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

// The framework's callbacks, made as the framework makes them, on an updater that never started
// the framework itself.
class AppUpdaterTest : public ::testing::Test {
protected:
    AppUpdaterTest() {
        // Set before any test body runs, so every event the fixture's updater reports lands in
        // m_events.
        m_updater.setEvents([this](const UpdaterEvent& event) { m_events.push_back(event); });
    }

    AppUpdater m_updater{{}, QStringLiteral("/Applications/Wyndlark.app"), false};
    std::vector<UpdaterEvent> m_events;
};

TEST_F(AppUpdaterTest, KeepsTheInstallBlockOfADownloadedUpdateUntilAskedAndRunsItEachTime) {
    testkit::LogCapture log;
    EXPECT_FALSE(m_updater.isAvailable());
    // With no downloaded update, installNow returns false and logs nothing.
    EXPECT_FALSE(m_updater.installNow());
    EXPECT_TRUE(log.lines().empty()) << "nothing to install is not worth a line";

    int installs = 0;
    // The block is stored, not run: installs stays 0 until installNow, and UpdateReady carries the
    // short version "2.0".
    EXPECT_TRUE(m_updater.willInstallUpdateOnQuit(
        {"2.0", "2"}, [&]() -> std::expected<void, platform::InstallFailure> {
            ++installs;
            return {};
        }));
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(m_updater.readyVersion(), "2.0");
    EXPECT_EQ(m_events, std::vector<UpdaterEvent>{UpdateReady{"2.0"}});

    // A cycle that ended with an error still reports true, because a downloaded update is waiting.
    m_updater.didFinishUpdateCycle(QStringLiteral("the feed could not be read"));
    EXPECT_EQ(m_events.back(), UpdaterEvent(UpdateCycleFinished{true}))
        << "what waits, not what this cycle found";

    // The stored block is kept after running, so each call runs it again and logs its own line.
    EXPECT_TRUE(m_updater.installNow());
    EXPECT_TRUE(m_updater.installNow());
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(log.infos(),
              (QStringList{"updates: 2.0 is downloaded and waits for its moment",
                           "updates: installing 2.0 now", "updates: installing 2.0 now"}));
}

// The framework reports an install that failed before this launch as it starts, before the
// coordinator listens: said once, and heard by the first handler.
TEST(AppUpdaterReportTest, AnUpdateNotInstalledBeforeAnyoneListensIsHeardByTheFirstHandler) {
    testkit::LogCapture log;
    AppUpdater updater{{}, QStringLiteral("/Applications/Wyndlark.app"), false};
    // Reported before any handler exists: the error is logged at once and the event is held.
    updater.updateWasNotInstalled({"2.0", "2"}, "the update's code signature is not valid");
    EXPECT_EQ(
        log.errors(),
        QStringList{"updates: 2.0 was not installed: the update's code signature is not valid"});
    std::vector<UpdaterEvent> first;
    std::vector<UpdaterEvent> second;
    updater.setEvents([&](const UpdaterEvent& event) { first.push_back(event); });
    // Only the first handler receives the held event; the second gets nothing and no error is
    // logged again.
    updater.setEvents([&](const UpdaterEvent& event) { second.push_back(event); });
    EXPECT_EQ(first, std::vector<UpdaterEvent>{UpdateNotInstalled{"2.0"}});
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(log.errors().size(), 1);
}

TEST_F(AppUpdaterTest, RemindsOfScheduledUpdatesOnlyUntilTheUserOrTheSessionIsDone) {
    EXPECT_TRUE(m_updater.supportsGentleScheduledUpdateReminders());
    // The pending version is set only when an update is shown without the user's attention. A
    // later update does not replace one already pending, and either ending the session or the
    // user's attention clears it.
    m_updater.willHandleShowingUpdate({"2.0", "2"}, true);
    EXPECT_EQ(m_updater.pendingVersion(), std::nullopt) << "the user is looking already";
    m_updater.willHandleShowingUpdate({"2.0", "2"}, false);
    EXPECT_EQ(m_updater.pendingVersion(), "2.0");
    m_updater.willHandleShowingUpdate({"2.1", "3"}, true);
    EXPECT_EQ(m_updater.pendingVersion(), "2.0");
    m_updater.willFinishUpdateSession();
    EXPECT_EQ(m_updater.pendingVersion(), std::nullopt);
    m_updater.willHandleShowingUpdate({"2.1", "3"}, false);
    m_updater.didReceiveUserAttention();
    EXPECT_EQ(m_updater.pendingVersion(), std::nullopt);
    EXPECT_TRUE(m_events.empty());
}

} // namespace
} // namespace wyndlark
