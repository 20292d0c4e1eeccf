#include "platform/UserDefaults.h"
#include "platform/Preferences.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

const QString kDomain = QStringLiteral("app.wyndlark.Wyndlark");

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }

    testkit::SimulatedMachine m_machine;
    UserDefaults m_defaults{kDomain};
};

TEST_F(UserDefaultsTest, WritesReachTheFileAtOnceAndKeepTheirTypes) {
    ASSERT_TRUE(m_defaults.set("shown", true));
    ASSERT_TRUE(m_defaults.set("intent", QByteArray("{\"duration\":60}")));
    ASSERT_TRUE(m_defaults.set("count", 1));
    EXPECT_EQ(Preferences::stored(m_machine.root(), kDomain),
              (PropertyListValue::Dictionary{
                  {"shown", true}, {"intent", QByteArray("{\"duration\":60}")}, {"count", 1}}));
    EXPECT_TRUE(m_defaults.boolValue("shown"));
    EXPECT_FALSE(m_defaults.boolValue("count")) << "a number is not a Boolean";
    EXPECT_EQ(m_defaults.data("intent"), QByteArray("{\"duration\":60}"));
    EXPECT_EQ(m_defaults.data("shown"), std::nullopt) << "a Boolean is not data";

    ASSERT_TRUE(m_defaults.remove("intent"));
    EXPECT_EQ(m_defaults.data("intent"), std::nullopt);
    EXPECT_FALSE(Preferences::stored(m_machine.root(), kDomain)->contains("intent"));
}

TEST_F(UserDefaultsTest, EveryReadSeesWhatWasWrittenFromOutside) {
    EXPECT_FALSE(m_defaults.boolValue("setupAssistantShown"));
    EXPECT_EQ(m_machine.sim({"prefs", "set", kDomain, "setupAssistantShown", "-bool", "true"}), 0);
    EXPECT_TRUE(m_defaults.boolValue("setupAssistantShown"));
    EXPECT_EQ(m_machine.sim({"prefs", "set", kDomain, "blob", "-data",
                             QString::fromLatin1(QByteArray("\x00\xff held", 7).toBase64())}),
              0);
    EXPECT_EQ(m_defaults.data("blob"), QByteArray("\x00\xff held", 7));

    EXPECT_EQ(m_machine.sim({"prefs", "set", kDomain, "blob", "-data", "not base64!"}), 64);
    EXPECT_EQ(m_defaults.data("blob"), QByteArray("\x00\xff held", 7)) << "left as it was";
}

} // namespace
} // namespace wyndlark::platform
