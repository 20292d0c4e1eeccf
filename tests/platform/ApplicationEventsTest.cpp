/*
 * Tests application events against a simulated machine. Each wake reaches the main thread once, a
 * quit request reaches only a handler that was set, and one address can be made to fail to open.
 */
#include "platform/ApplicationEvents.h"
#include "platform/OpenedURLs.h"
#include "support/EventLoop.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

class ApplicationEventsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }

    testkit::SimulatedMachine m_machine;
};

TEST_F(ApplicationEventsTest, EveryWakeOfTheMachineReachesTheMainThreadOnce) {
    ApplicationEvents events;
    int wakes = 0;
    // The slot counts wakes, and it is connected before watching starts so no wake is missed.
    QObject::connect(&events, &ApplicationEvents::didWake, [&] { ++wakes; });
    ASSERT_TRUE(events.watchWakes().has_value());
    ASSERT_EQ(m_machine.sim({"wake"}), 0);
    EXPECT_TRUE(testkit::pumpUntil([&] { return wakes == 1; }));
    ASSERT_EQ(m_machine.sim({"wake"}), 0);
    EXPECT_TRUE(testkit::pumpUntil([&] { return wakes == 2; }));
    // Installing an application changes the workspace but is no wake. Pumping for 200 ms gives any
    // stray signal time to arrive.
    ASSERT_EQ(
        m_machine.sim({"app", "install", "com.example.Other", "--name", "Other", "--", "true"}), 0);
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(wakes, 2) << "other changes of the workspace are no wake";
}

TEST_F(ApplicationEventsTest, AQuitGoesThroughTheApplicationsHandler) {
    ApplicationEvents events;
    // A terminate before any handler is set is dropped, so only the second one counts.
    events.terminate();
    int quits = 0;
    events.setTerminationHandler([&] { ++quits; });
    events.terminate();
    EXPECT_EQ(quits, 1);
}

TEST_F(ApplicationEventsTest, OneAddressCanBeMadeToFailToOpen) {
    const QUrl pane("x-apple.systempreferences:com.apple.Notifications-Settings.extension");
    const QUrl page("https://example.com/download");
    ASSERT_EQ(m_machine.sim({"open-fault", pane.toString()}), 0);
    EXPECT_FALSE(OpenedURLs::open(pane));
    EXPECT_TRUE(OpenedURLs::open(page));
    ASSERT_EQ(m_machine.sim({"open-fault", "clear"}), 0);
    EXPECT_TRUE(OpenedURLs::open(pane));
    // all() lists successful opens in order, and the pane's failed first attempt is not among
    // them.
    EXPECT_EQ(OpenedURLs::all(), (QStringList{page.toEncoded(), pane.toEncoded()}));
}

} // namespace
} // namespace wyndlark::platform
