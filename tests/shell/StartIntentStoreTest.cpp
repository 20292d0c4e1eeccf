/*
 * Checks that DefaultsStartIntentStore keeps a StartIntent as JSON data under one key of the app's
 * defaults domain. peek reads the intent without removing it, and take reads it and removes it. A
 * value that cannot be read as an intent yields nothing and is removed. The simulated machine's
 * preferences are read directly to see whether the key is still stored.
 */
#include "app/shell/updates/DefaultsStartIntentStore.h"
#include "platform/Preferences.h"
#include "support/SimulatedMachine.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

const QString kDomain = QStringLiteral("app.wyndlark.Wyndlark");

class StartIntentStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_machine.error().isEmpty()); }

    // False both when the domain has no stored entries and when the key is absent.
    [[nodiscard]] bool stored() const {
        const auto entries = platform::Preferences::stored(m_machine.root(), kDomain);
        return entries && entries->contains(DefaultsStartIntentStore::kKey);
    }

    testkit::SimulatedMachine m_machine;
    DefaultsStartIntentStore m_store{platform::UserDefaults(kDomain),
                                     DefaultsStartIntentStore::kKey};
};

TEST_F(StartIntentStoreTest, AHeldStartIsDataReadOnce) {
    const StartIntent intent{runtime::Seconds(3600), runtime::wallTime(1800000000.0)};
    m_store.save(intent);
    EXPECT_EQ(platform::UserDefaults(kDomain).data(DefaultsStartIntentStore::kKey),
              intent.toJson());
    EXPECT_EQ(m_store.peek(), intent);
    EXPECT_TRUE(stored()) << "looked at, not taken";
    EXPECT_EQ(m_store.take(), intent);
    EXPECT_FALSE(stored());
    // The first take removed the key, so nothing is left to take.
    EXPECT_EQ(m_store.take(), std::nullopt);
}

TEST_F(StartIntentStoreTest, WhatCannotBeReadIsDroppedToo) {
    // Two unreadable values: data whose JSON holds only a duration, and a string where data is
    // expected.
    for (const QStringList& value :
         {QStringList{"-data", QByteArray("{\"duration\":5}").toBase64()},
          QStringList{"-string", "{}"}}) {
        ASSERT_EQ(m_machine.sim(
                      QStringList{"prefs", "set", kDomain, DefaultsStartIntentStore::kKey} + value),
                  0);
        EXPECT_EQ(m_store.peek(), std::nullopt) << value.join(' ').toStdString();
        EXPECT_EQ(m_store.take(), std::nullopt) << value.join(' ').toStdString();
        EXPECT_FALSE(stored());
    }
}

} // namespace
} // namespace wyndlark
