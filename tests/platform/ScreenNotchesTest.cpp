/*
 * Tests the screen notches of the simulated machine. The screen notch command sets or clears a
 * WIDTHxHEIGHT notch per screen, ScreenNotches::read returns the notches keyed by screen index,
 * and show lists them. fromJson is also run on a hand-edited document to check which entries it
 * keeps.
 */
#include "platform/ScreenNotches.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

TEST(ScreenNotchesTest, TheSimulatorGivesAndTakesNotchesPerScreen) {
    testkit::SimulatedMachine machine;
    ASSERT_EQ(machine.error(), "");
    QString shown;
    // show's text is captured into shown; its exit status is not checked.
    machine.sim({"show"}, &shown);
    EXPECT_TRUE(shown.contains("screens without a notch\n")) << "no notch by default";

    ASSERT_EQ(machine.sim({"screen", "notch", "200x32"}), 0);
    // Fractional sizes and a screen other than the default 0 are accepted.
    ASSERT_EQ(machine.sim({"screen", "notch", "180.5x30", "--screen", "1"}), 0);
    EXPECT_EQ(ScreenNotches::read().notches,
              (std::map<int, QSizeF>{{0, QSizeF(200, 32)}, {1, QSizeF(180.5, 30)}}));
    machine.sim({"show"}, &shown);
    EXPECT_TRUE(shown.contains("screen 0 notch 200x32\nscreen 1 notch 180.5x30\n"))
        << shown.toStdString();

    // A missing size, a single number, a zero or negative side, a word, three numbers, a negative
    // screen, an unknown option and an unknown subcommand all end with status 64.
    for (const QStringList& wrong :
         {QStringList{"screen", "notch"}, QStringList{"screen", "notch", "200"},
          QStringList{"screen", "notch", "0x32"}, QStringList{"screen", "notch", "200x-1"},
          QStringList{"screen", "notch", "wide"}, QStringList{"screen", "notch", "200x32x4"},
          QStringList{"screen", "notch", "200x32", "--screen", "-1"},
          QStringList{"screen", "notch", "200x32", "--display", "1"},
          QStringList{"screen", "cutout", "200x32"}}) {
        EXPECT_EQ(machine.sim(wrong), 64) << wrong.join(' ').toStdString();
    }

    // none clears one screen's notch. Without --screen it clears screen 0, the only one left, so
    // the map becomes empty.
    ASSERT_EQ(machine.sim({"screen", "notch", "none", "--screen", "1"}), 0);
    EXPECT_EQ(ScreenNotches::read().notches, (std::map<int, QSizeF>{{0, QSizeF(200, 32)}}));
    ASSERT_EQ(machine.sim({"screen", "notch", "none"}), 0);
    EXPECT_TRUE(ScreenNotches::read().notches.empty());
}

TEST(ScreenNotchesTest, AHandEditedDocumentKeepsOnlyRealNotches) {
    // Only key 0 survives. Screen 1 has zero width, 2 lacks a height, -1 is negative, main is not
    // a number, and 3 holds a string instead of an object.
    const QJsonObject document{
        {"0", QJsonObject{{"width", 200}, {"height", 32}}},
        {"1", QJsonObject{{"width", 0}, {"height", 32}}},
        {"2", QJsonObject{{"width", 200}}},
        {"-1", QJsonObject{{"width", 200}, {"height", 32}}},
        {"main", QJsonObject{{"width", 200}, {"height", 32}}},
        {"3", "200x32"},
    };
    EXPECT_EQ(ScreenNotches::fromJson(document).notches,
              (std::map<int, QSizeF>{{0, QSizeF(200, 32)}}));
}

} // namespace
} // namespace wyndlark::platform
