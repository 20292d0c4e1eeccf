/*
 * Tests of ConfigEditor on a manager fixture. A change writes the whole configuration to
 * config.json and emits SessionManager::configChanged, while an equal value does neither. A failed
 * write logs once per edit and keeps the value in memory for the next write. An unreadable file
 * kept in place is never written over. The PowerFloors tests check the floor and idle-time rules
 * on a bare Config.
 */
#include "app/ui/settings/ConfigEditor.h"
#include "app/ui/settings/PowerFloors.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/ui/ManagerFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

class ConfigEditorTest : public ::testing::Test {
protected:
    testkit::ManagerFixture m_fixture;
    ConfigEditor m_editor{*m_fixture.manager, *m_fixture.configFile};
    // The spy counts configChanged emissions for the whole test, including edits made during
    // setup.
    QSignalSpy m_changes{m_fixture.manager.get(), &SessionManager::configChanged};
};

TEST_F(ConfigEditorTest, AnEqualEditWritesNothingAndNotifiesNobody) {
    EXPECT_FALSE(m_editor.set(&Config::muteOnLidClose, m_editor.config().muteOnLidClose));
    EXPECT_FALSE(m_editor.edit([](Config&) {}));
    EXPECT_EQ(m_changes.count(), 0);
    EXPECT_FALSE(QFile::exists(m_fixture.configPath()));
}

TEST_F(ConfigEditorTest, OnThenOffWritesTwiceAndEachTimeTheWholeConfiguration) {
    ASSERT_TRUE(m_editor.set(&Config::agentList, QStringList{"com.example.Agent"}));
    // The file is removed after each write so that the next savedConfig reads only what the
    // following edit wrote.
    QFile::remove(m_fixture.configPath());
    const bool before = m_editor.config().muteOnLidClose;

    ASSERT_TRUE(m_editor.set(&Config::muteOnLidClose, !before));
    EXPECT_EQ(m_fixture.savedConfig(), m_fixture.manager->config());
    QFile::remove(m_fixture.configPath());
    ASSERT_TRUE(m_editor.set(&Config::muteOnLidClose, before));
    EXPECT_EQ(m_fixture.savedConfig(), m_fixture.manager->config());
    EXPECT_EQ(m_fixture.savedConfig()->agentList, QStringList{"com.example.Agent"});
    // Three changes: the agent list, then muteOnLidClose flipped and flipped back.
    EXPECT_EQ(m_changes.count(), 3);
}

TEST_F(ConfigEditorTest, AFailedWriteLogsOncePerEditKeepsTheValueAndTheNextWriteCarriesAll) {
    // A folder where config.json belongs: no write can replace it, whoever runs the test.
    const QDir blocker(m_fixture.configPath());
    // Creating "inside" makes config.json a non-empty directory, which a file write cannot
    // replace.
    ASSERT_TRUE(blocker.mkpath("inside"));
    testkit::LogCapture log;
    ASSERT_TRUE(m_editor.set(&Config::dockerRule, !m_editor.config().dockerRule));
    ASSERT_TRUE(m_editor.set(&Config::thermalRules, !m_editor.config().thermalRules));
    const QStringList errors = log.messages(LogLevel::error);
    ASSERT_EQ(errors.size(), 2);
    for (const QString& line : errors) {
        EXPECT_TRUE(line.startsWith("could not save config: ")) << line.toStdString();
    }
    const Config inMemory = m_fixture.manager->config();
    // Both edits reached the manager even though neither was saved.
    EXPECT_NE(inMemory, Config());

    // Once the blocker is gone, one edit writes the earlier two changes along with its own. A
    // successful write logs no error, so the count stays at 2.
    ASSERT_TRUE(QDir(m_fixture.configPath()).removeRecursively());
    ASSERT_TRUE(m_editor.set(&Config::muteOnLidClose, !m_editor.config().muteOnLidClose));
    Config expected = inMemory;
    expected.muteOnLidClose = !expected.muteOnLidClose;
    EXPECT_EQ(m_fixture.savedConfig(), expected);
    EXPECT_EQ(log.messages(LogLevel::error).size(), 2);
}

// A config.json the launch could not use nor move aside may still hold what the user set: edits
// stay in memory and never write over it.
TEST_F(ConfigEditorTest, AKeptUnreadableConfigIsNeverWrittenOver) {
    testkit::writeFile(m_fixture.configPath(), "not json");
    const ConfigFile kept(*m_fixture.store, true);
    ConfigEditor editor(*m_fixture.manager, kept);
    testkit::LogCapture log;

    ASSERT_TRUE(editor.set(&Config::muteOnLidClose, !editor.config().muteOnLidClose));

    EXPECT_EQ(testkit::contentsOf(m_fixture.configPath()), "not json");
    EXPECT_EQ(log.messages(LogLevel::error),
              QStringList{"could not save config: the unreadable config.json is still in place"});
    // The change still notifies once, although nothing is written.
    EXPECT_EQ(m_changes.count(), 1);
}

TEST(PowerFloorsTest, MovingOneFloorOntoTheOtherMovesItAlong) {
    enum class Which { lowPower, end };
    const struct {
        qint64 lowPower, end;
        Which step;
        qint64 value;
        qint64 wantLowPower, wantEnd;
    } cases[] = {
        {40, 10, Which::lowPower, 10, 10, 5},    {40, 10, Which::lowPower, 5, 5, 0},
        {40, 10, Which::lowPower, 0, 0, 0},      {40, 10, Which::lowPower, 15, 15, 10},
        {40, 0, Which::lowPower, 5, 5, 0},       {40, 0, Which::lowPower, 100, 100, 0},
        {40, 10, Which::end, 40, 45, 40},        {40, 10, Which::end, 35, 40, 35},
        {100, 10, Which::end, 95, 100, 95},      {95, 10, Which::end, 95, 100, 95},
        {40, 10, Which::end, 0, 40, 0},          {0, 0, Which::end, 0, 0, 0},
        {40, 10, Which::lowPower, 120, 100, 10}, {40, 10, Which::end, 200, 100, 95},
    };
    for (const auto& c : cases) {
        Config config;
        config.lowPowerFloor = c.lowPower;
        config.endFloor = c.end;
        if (c.step == Which::lowPower) {
            PowerFloors::setLowPowerFloor(config, c.value);
        } else {
            PowerFloors::setEndFloor(config, c.value);
        }
        EXPECT_EQ(std::pair(config.lowPowerFloor, config.endFloor),
                  std::pair(c.wantLowPower, c.wantEnd))
            << "from " << c.lowPower << "/" << c.end << (c.step == Which::lowPower ? " L" : " E")
            << "=" << c.value;
    }
}

TEST(PowerFloorsTest, TheIdleTimeShowsClampedAndAStepToTheStoredValueWritesNothing) {
    // The shown idle time is clamped to 5..120 minutes: 3 shows as 5, and 200 as 120.
    for (const auto& [stored, shown] : {std::pair<qint64, qint64>{3, 5}, {200, 120}, {45, 45}}) {
        Config config;
        config.agentIdleMinutes = stored;
        EXPECT_EQ(PowerFloors::idleMinutesShown(config), shown) << stored;
    }
    testkit::ManagerFixture fixture;
    ConfigEditor editor(*fixture.manager, *fixture.configFile);
    ASSERT_TRUE(editor.set(&Config::agentIdleMinutes, qint64{3}));
    QFile::remove(fixture.configPath());
    // The stored value is compared rather than the shown one, so setting 3 again writes nothing,
    // even though 5 is displayed.
    EXPECT_FALSE(editor.set(&Config::agentIdleMinutes, qint64{3}));
    EXPECT_FALSE(QFile::exists(fixture.configPath()));
}

} // namespace
} // namespace wyndlark::ui
