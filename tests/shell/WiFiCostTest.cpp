/*
 * Tests WiFiCost::isMetered on a simulated machine that knows one network added as expensive
 * ("Phone") and one ordinary network ("Office"). The first test moves the Wi-Fi through a series
 * of states and checks the verdict after each one. The second starts two probes before either
 * finishes and checks that both get an answer.
 */
#include "app/shell/wifi/WiFiCost.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

class WiFiCostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_machine.error(), "");
        ASSERT_EQ(m_machine.sim({"network", "add", "Phone", "--expensive"}), 0);
        ASSERT_EQ(m_machine.sim({"network", "add", "Office"}), 0);
    }

    testkit::SimulatedMachine m_machine;
};

TEST_F(WiFiCostTest, OnlyASatisfiedExpensiveWiFiPathIsMetered) {
    const struct {
        QStringList wifi;
        bool metered;
    } cases[] = {
        {{"join", "Phone"}, true},
        {{"join", "Office"}, false},
        {{"drop"}, false},
        // Off, while the wired link is still up.
        {{"power", "off"}, false},
    };
    // The cases run in order on one machine, so each step starts from the Wi-Fi state the step
    // before it left.
    for (const auto& c : cases) {
        ASSERT_EQ(m_machine.sim(QStringList{"wifi"} + c.wifi), 0);
        EXPECT_EQ(testkit::finish(WiFiCost::isMetered()), c.metered)
            << c.wifi.join(u' ').toStdString();
    }
}

TEST_F(WiFiCostTest, OverlappingProbesAreEachAnswered) {
    ASSERT_EQ(m_machine.sim({"wifi", "join", "Phone"}), 0);
    std::optional<bool> first;
    std::optional<bool> second;
    auto firstProbe = testkit::storeResult(WiFiCost::isMetered(), first);
    auto secondProbe = testkit::storeResult(WiFiCost::isMetered(), second);
    // Both probes are pending at once here, and the loop is pumped until both results arrive. A
    // probe that dropped the other's answer would make this time out.
    EXPECT_TRUE(testkit::pumpUntil([&] { return first.has_value() && second.has_value(); }));
    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true);
}

} // namespace
} // namespace wyndlark
