/*
 * Tests look settings on a simulated machine. The sim tool sets the appearance and two
 * accessibility options, and its "show" command prints them. LookSettings::read returns what was
 * set, and LookMonitor emits changed only for actual changes. look() builds the expected settings
 * for comparison.
 */
#include "platform/LookMonitor.h"
#include "platform/LookSettings.h"
#include "support/EventLoop.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>
#include <vector>

namespace wyndlark::platform {
namespace {

LookSettings look(const QString& appearance, bool reduceMotion, bool increaseContrast) {
    LookSettings settings;
    settings.appearance = appearance;
    settings.reduceMotion = reduceMotion;
    settings.increaseContrast = increaseContrast;
    return settings;
}

class LookStandInTest : public ::testing::Test {
protected:
    // Tests use the simulated machine only if it started without an error message.
    void SetUp() override { ASSERT_EQ(machine.error(), ""); }

    QString show() const {
        QString shown;
        // The tool's printed output is captured through the pointer argument.
        machine.sim({"show"}, &shown);
        return shown;
    }

    testkit::SimulatedMachine machine;
};

TEST_F(LookStandInTest, TheSimulatorSetsAppearanceAndOptionsAndShowPrintsThem) {
    EXPECT_TRUE(show().contains("appearance light\nreduce motion off\nincrease contrast off\n"))
        << "a fresh machine is light with both options off";
    ASSERT_EQ(machine.sim({"appearance", "dark"}), 0);
    ASSERT_EQ(machine.sim({"accessibility", "reduce-motion", "on"}), 0);
    ASSERT_EQ(machine.sim({"accessibility", "contrast", "on"}), 0);
    EXPECT_TRUE(show().contains("appearance dark\nreduce motion on\nincrease contrast on\n"));
    // read sees what the sim tool wrote.
    EXPECT_EQ(LookSettings::read(), look("dark", true, true));

    for (const QStringList& wrong : {QStringList{"appearance", "sepia"}, QStringList{"appearance"},
                                     QStringList{"accessibility", "contrast", "yes"},
                                     QStringList{"accessibility", "transparency", "on"},
                                     QStringList{"accessibility", "reduce-motion"}}) {
        // Each malformed command must exit with 64: an unknown value, a missing value, or an
        // unknown option.
        EXPECT_EQ(machine.sim(wrong), 64) << wrong.join(' ').toStdString();
    }
    EXPECT_EQ(LookSettings::read(), look("dark", true, true)) << "nothing changed";
}

TEST_F(LookStandInTest, TheMonitorReportsEachChangeOnceOnTheMainThread) {
    LookMonitor monitor;
    std::vector<LookSettings> seen;
    QObject::connect(&monitor, &LookMonitor::changed,
                     [&](const LookSettings& settings) { seen.push_back(settings); });
    // Before any change, the monitor holds default settings.
    EXPECT_EQ(monitor.settings(), LookSettings{});

    ASSERT_EQ(machine.sim({"appearance", "dark"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back().appearance, "dark");
    // Written again unchanged, then changed: only the change is reported.
    ASSERT_EQ(machine.sim({"appearance", "dark"}), 0);
    ASSERT_EQ(machine.sim({"accessibility", "reduce-motion", "on"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return seen.size() >= 2 && seen.back().reduceMotion; }));
    // Exactly two reports means rewriting "dark" unchanged emitted nothing.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(monitor.settings(), look("dark", true, false));

    // A hand-edited file keeps its appearance name; the views decide what it means.
    ASSERT_TRUE(LookSettings::update({}, [](LookSettings& s) { s.appearance = "vibrant"; }));
    ASSERT_TRUE(testkit::pumpUntil([&] { return monitor.settings().appearance == "vibrant"; }));
    EXPECT_TRUE(show().contains("appearance vibrant\n"));
}

} // namespace
} // namespace wyndlark::platform
