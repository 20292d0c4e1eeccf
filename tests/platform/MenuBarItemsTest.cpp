/*
 * Checks that the simulated machine's menubar command keeps status items of other applications by
 * name, each with two numbers and a screen, and that MenuBarItems::read returns them as a map
 * keyed by name. Malformed commands end with status 64, and removing a name that was never added
 * still succeeds.
 */
#include "platform/MenuBarItems.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

TEST(MenuBarItemsTest, TheSimulatorAddsAndRemovesOtherApplicationsStatusItems) {
    testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    ASSERT_EQ(machine.sim({"menubar", "add", "clock", "1240", "60"}), 0);
    ASSERT_EQ(machine.sim({"menubar", "add", "vpn", "3000.5", "30", "--screen", "1"}), 0);
    using Item = MenuBarItems::Item;
    // Item fields follow the add arguments in order: the two numbers, then the screen, which is 0
    // when --screen is absent.
    EXPECT_EQ(MenuBarItems::read().items, (std::map<QString, Item>{{"clock", Item{1240, 60, 0}},
                                                                   {"vpn", Item{3000.5, 30, 1}}}));

    // Each command breaks one rule: a missing number, a word in place of a number, a negative
    // second number, a negative screen, an unknown option, an empty name, a missing name, or an
    // unknown verb.
    for (const QStringList& wrong :
         {QStringList{"menubar", "add", "clock", "1240"},
          QStringList{"menubar", "add", "clock", "left", "60"},
          QStringList{"menubar", "add", "clock", "1240", "-1"},
          QStringList{"menubar", "add", "clock", "1240", "60", "--screen", "-2"},
          QStringList{"menubar", "add", "clock", "1240", "60", "--display", "1"},
          QStringList{"menubar", "add", "", "1240", "60"}, QStringList{"menubar", "remove"},
          QStringList{"menubar", "move", "clock"}}) {
        EXPECT_EQ(machine.sim(wrong), 64) << wrong.join(' ').toStdString();
    }

    ASSERT_EQ(machine.sim({"menubar", "remove", "clock"}), 0);
    ASSERT_EQ(machine.sim({"menubar", "remove", "gone"}), 0) << "removing nothing is no failure";
    EXPECT_EQ(MenuBarItems::read().items, (std::map<QString, Item>{{"vpn", Item{3000.5, 30, 1}}}));
}

} // namespace
} // namespace wyndlark::platform
