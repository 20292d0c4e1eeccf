/*
 * Tests NetworkEdits' static helpers over strings and Config. They decide which network names look
 * like Android hotspots, when the current network is picked as the hotspot, and when it is
 * offered. They also turn the nudge threshold into whole seconds and back, and add and remove tmux
 * targets.
 */
#include "app/ui/settings/network/NetworkEdits.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <limits>

namespace wyndlark::ui {
namespace {

TEST(NetworkEditsTest, AndroidHotspotNames) {
    // Surrounding whitespace is ignored and accepted names vary in letter case. A brand must
    // appear with its exact spacing, so two spaces or none in "Nothing Phone" is refused, and a
    // brand joined to other letters, as in "xpixel", is refused. An empty name is no hotspot.
    const std::vector<std::pair<QString, bool>> names = {
        {"ANDROIDAP_5G", true},   {"My AndroidAP", true},
        {"  Pixel 8\n", true},    {"Galaxy S24", true},
        {"redmi note", true},     {"Xiaomi 14", true},
        {"POCO F5", true},        {"OnePlus 12", true},
        {"HUAWEI P60", true},     {"Honor 90", true},
        {"moto g", true},         {"OPPO Find", true},
        {"vivo X100", true},      {"realme 11", true},
        {"Android 1234", true},   {"Nothing Phone (2)", true},
        {"nothingphone", false},  {"Nothing  Phone", false},
        {"xpixel", false},        {"Home", false},
        {"Anna’s iPhone", false}, {"", false},
    };
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(NetworkEdits::looksLikeAndroidHotspot(name), expected) << name.toStdString();
    }
}

// The automatic pick: an iPhone on any path, an Android-looking name only on a metered one, and
// nothing at all once a hotspot is configured.
TEST(NetworkEditsTest, TheAutomaticPick) {
    struct Case {
        QString configured;
        QString current;
        bool metered;
        bool picked;
    };
    // A configured name of only whitespace counts as none, and an iPhone name is picked in
    // capitals and with a straight apostrophe as well.
    const std::vector<Case> cases = {
        {"", "Anna’s iPhone", false, true},
        {"", "Anna’s iPhone", true, true},
        {"", "ANNA'S IPHONE", false, true},
        {" \t", "Pixel 8", true, true},
        {"", "Pixel 8", false, false},
        {"", "Home", true, false},
        {"Office", "Anna’s iPhone", true, false},
        {"Office", "Pixel 8", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkEdits::picksHotspot(c.configured, c.current, c.metered), c.picked)
            << c.configured.toStdString() << " / " << c.current.toStdString() << " / " << c.metered;
    }
}

TEST(NetworkEditsTest, TheCurrentNetworkIsOfferedOnlyWhenItDiffersAfterTrimming) {
    Config config;
    config.hotspotSSID = " Home ";
    // The current network is trimmed, and a name of only whitespace counts as no network.
    EXPECT_EQ(NetworkEdits::currentNetwork(QString(" Home\n")), "Home");
    EXPECT_EQ(NetworkEdits::currentNetwork(QString(" \n")), std::nullopt);
    EXPECT_EQ(NetworkEdits::currentNetwork(std::nullopt), std::nullopt);
    // The comparison is with the configured name trimmed, so " Home " matches "Home" and is not
    // offered.
    EXPECT_FALSE(NetworkEdits::offersCurrentNetwork(QString("Home"), config));
    EXPECT_TRUE(NetworkEdits::offersCurrentNetwork(QString("Office"), config));
    EXPECT_FALSE(NetworkEdits::offersCurrentNetwork(std::nullopt, config));
}

// The stepper's whole seconds drop the fraction, and a value past an int's range, edited into
// config.json by hand, is held at the range's end rather than converted into garbage.
TEST(NetworkEditsTest, NudgeSecondsDropTheFractionAndHoldHugeValuesAtTheLimit) {
    // The fraction is truncated toward zero, so 95.5 gives 95 and −0.5 gives 0; 2³² and ±1e300 lie
    // outside int and are held at its limits.
    const std::vector<std::pair<double, int>> cases = {
        {95.5, 95},
        {90.0, 90},
        {-0.5, 0},
        {1e300, std::numeric_limits<int>::max()},
        {-1e300, std::numeric_limits<int>::min()},
        {4294967296.0, std::numeric_limits<int>::max()},
    };
    for (const auto& [stored, shown] : cases) {
        Config config;
        config.nudgeThreshold = stored;
        EXPECT_EQ(NetworkEdits::nudgeSeconds(config), shown) << stored;
    }
    Config config;
    config.nudgeThreshold = 95.5;
    // The stored value becomes whole seconds, 95 + 10 = 105, so the dropped half second does not
    // come back.
    NetworkEdits::setNudgeSeconds(config, NetworkEdits::nudgeSeconds(config) + 10);
    EXPECT_EQ(config.nudgeThreshold, 105.0);
}

TEST(NetworkEditsTest, TmuxTargetsTrimSpacesAndTabsOnlyAndAreListedOnce) {
    Config config;
    // Spaces and tabs are trimmed before the target is stored.
    EXPECT_TRUE(NetworkEdits::addTmuxTarget(config, " \tmain:1.0  "));
    // The trimmed duplicate still returns true but is listed only once.
    EXPECT_TRUE(NetworkEdits::addTmuxTarget(config, "main:1.0")) << "the field clears all the same";
    EXPECT_FALSE(NetworkEdits::addTmuxTarget(config, " \t "));
    // Only spaces and tabs are trimmed, so the newline stays part of the stored target.
    EXPECT_TRUE(NetworkEdits::addTmuxTarget(config, "work:2\n"));
    EXPECT_EQ(config.tmuxTargets, (QStringList{"main:1.0", "work:2\n"}));
    // A second copy is pushed directly, and the removal takes out both copies.
    config.tmuxTargets << "main:1.0";
    NetworkEdits::removeTmuxTarget(config, "main:1.0");
    EXPECT_EQ(config.tmuxTargets, QStringList{"work:2\n"});
}

} // namespace
} // namespace wyndlark::ui
