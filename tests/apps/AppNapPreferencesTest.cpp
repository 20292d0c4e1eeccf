/*
 * Tests CFAppNapPreferences reading and writing the NSAppSleepDisabled key in per-app preference
 * domains on a simulated machine, and the AppNap helpers that decide which bundle identifiers are
 * restorable and which stored values count as a boolean. The fixture changes preferences from
 * outside through the sim tool's prefs command and checks the stored dictionary directly, so each
 * test sees both the API's answer and what was written.
 */
#include "app/apps/AppNap.h"
#include "app/apps/CFAppNapPreferences.h"
#include "platform/Preferences.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wyndlark {
namespace {

// Against the preferences stand-in of a fresh machine, changed from outside with wyndlark-sim as a
// person would.
class AppNapPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }

    // Asserts the sim command exited 0, printing its output on failure; ASSERT inside a void
    // helper only ends this helper, not the test.
    void prefs(const QStringList& arguments) {
        QString output;
        ASSERT_EQ(m_machine.sim(QStringList{"prefs"} + arguments, &output), 0)
            << output.toStdString();
    }
    // Reads the domain's stored dictionary under the machine root, bypassing CFAppNapPreferences.
    std::optional<platform::PropertyListValue::Dictionary> stored(const QString& domain) {
        return platform::Preferences::stored(m_machine.root(), domain);
    }

    testkit::SimulatedMachine m_machine;
    CFAppNapPreferences m_preferences;
};

// An absent key reads as an empty optional rather than an error; writing nullopt removes the key,
// leaving an empty dictionary instead of storing false.
TEST_F(AppNapPreferencesTest, AnAbsentKeyIsTurnedOnAndRemovedAgain) {
    const QString app = "com.anthropic.claudefordesktop";
    EXPECT_EQ(m_preferences.readSleepDisabled(app).value(), std::optional<bool>());
    ASSERT_TRUE(m_preferences.writeSleepDisabled(true, app));
    EXPECT_EQ(m_preferences.readSleepDisabled(app).value(), std::optional<bool>(true));
    ASSERT_TRUE(m_preferences.writeSleepDisabled(std::nullopt, app));
    EXPECT_EQ(m_preferences.readSleepDisabled(app).value(), std::optional<bool>());
    EXPECT_EQ(stored(app), platform::PropertyListValue::Dictionary{}) << "removed, not false";
}

// Turning on and back off writes false explicitly because the key held false to begin with, and
// the unrelated Theme key survives both writes.
TEST_F(AppNapPreferencesTest, AnOffValueIsTurnedOnAndBackOffLeavingOtherKeysAlone) {
    const QString app = "com.openai.codex";
    prefs({"set", app, "NSAppSleepDisabled", "-bool", "false"});
    prefs({"set", app, "Theme", "-string", "dark"});
    EXPECT_EQ(m_preferences.readSleepDisabled(app).value(), std::optional<bool>(false));
    ASSERT_TRUE(m_preferences.writeSleepDisabled(true, app));
    ASSERT_TRUE(m_preferences.writeSleepDisabled(false, app));
    EXPECT_EQ(stored(app), (platform::PropertyListValue::Dictionary{
                               {"NSAppSleepDisabled", platform::PropertyListValue(false)},
                               {"Theme", platform::PropertyListValue("dark")}}));
}

// A string "YES" and an integer 1 are not coerced to true; reading reports an error that names the
// key and domain.
TEST_F(AppNapPreferencesTest, AValueThatIsNotABooleanIsAnErrorAndLeftAlone) {
    prefs({"set", "com.example.Text", "NSAppSleepDisabled", "-string", "YES"});
    prefs({"set", "com.example.Number", "NSAppSleepDisabled", "-int", "1"});
    EXPECT_EQ(m_preferences.readSleepDisabled("com.example.Text").error().description(),
              "NSAppSleepDisabled for com.example.Text is not a boolean; left alone");
    EXPECT_EQ(m_preferences.readSleepDisabled("com.example.Number").error(),
              (AppNapError{"com.example.Number", "is not a boolean; left alone"}));
}

// A locked domain makes the write fail with a description, and the value read afterwards is still
// the earlier false.
TEST_F(AppNapPreferencesTest, ALockedFileCannotBeWritten) {
    const QString app = "com.example.Locked";
    prefs({"set", app, "NSAppSleepDisabled", "-bool", "false"});
    prefs({"lock", app});
    const auto written = m_preferences.writeSleepDisabled(true, app);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().description(),
              "NSAppSleepDisabled for com.example.Locked could not be written");
    EXPECT_EQ(m_preferences.readSleepDisabled(app).value(), std::optional<bool>(false));
    // A domain the stand-in refuses cannot be written either, and nothing is created for it.
    EXPECT_FALSE(m_preferences.writeSleepDisabled(true, "../../escape"));
    EXPECT_FALSE(QFile::exists(m_machine.root() + "/sim/escape.plist"));
}

// As the cases show, accepted ids use ASCII letters, digits, dots, underscores and hyphens and may
// start with a digit; empty ids, ids starting with a dot, hyphen or underscore, NSGlobalDomain,
// and ids holding spaces, slashes, non-ASCII letters, line feeds or semicolons are refused.
TEST(AppNapTest, OnlyPlainBundleIdentifiersAreRestorable) {
    for (const QString id :
         {"com.google.Chrome", "com.todesktop.230313mzl4w4u92", "9folders.app", "a_b-c.d"}) {
        EXPECT_TRUE(AppNap::isRestorable(id)) << id.toStdString();
    }
    const QStringList refused = {"NSGlobalDomain",
                                 "",
                                 ".hidden",
                                 "-flag",
                                 "_x",
                                 "com.example app",
                                 "com/example",
                                 "../x",
                                 "com.exämple",
                                 "com.example\n",
                                 "com.example;rm"};
    for (const QString& id : refused) {
        EXPECT_FALSE(AppNap::isRestorable(id)) << id.toStdString();
    }
}

// A missing value reads as an empty optional and a boolean reads as itself; integers, reals, the
// string "true" and arrays all give an error.
TEST(AppNapTest, ReadsOnlyBooleans) {
    using platform::PropertyListValue;
    EXPECT_EQ(AppNap::sleepDisabled(std::nullopt, "a").value(), std::optional<bool>());
    EXPECT_EQ(AppNap::sleepDisabled(PropertyListValue(true), "a").value(),
              std::optional<bool>(true));
    EXPECT_EQ(AppNap::sleepDisabled(PropertyListValue(false), "a").value(),
              std::optional<bool>(false));
    for (const PropertyListValue& other :
         {PropertyListValue(1), PropertyListValue(0.0), PropertyListValue("true"),
          PropertyListValue(PropertyListValue::Array{})}) {
        EXPECT_FALSE(AppNap::sleepDisabled(other, "a"));
    }
}

} // namespace
} // namespace wyndlark
