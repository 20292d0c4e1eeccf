/*
 * Tests PowerMonitor in two layers. PowerClassificationTest feeds classify() lists of power-source
 * dictionaries together with two callbacks: one answers whether a battery service exists, the
 * other gives the external-power state. It checks the resulting Reading of battery status and
 * charging, plus the text from describe and thermalName. PowerMonitorTest points
 * WYNDLARK_PLATFORM_ROOT at a temporary folder and sends UnifiedLog output to a recording sink,
 * restoring both on teardown. It then drives monitors with a ManualClock, so the 30-second re-read
 * of an unreadable battery fires only on advance(). Monitors from scripted() read m_next, others
 * read the simulated power files, and writes to those files reach the monitor as notifications.
 */
#include "app/power/PowerMonitor.h"
#include "platform/SimState.h"
#include "platform/UnifiedLog.h"
#include "platform/machine/SimulatedPower.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using namespace std::chrono_literals;
using Reading = PowerMonitor::Reading;

// Unreadable carries the number of misses in a row.
const BatteryStatus kMiss1 = BatteryStatus::Unreadable{1};
const BatteryStatus kMiss2 = BatteryStatus::Unreadable{2};

// Marks a description as the internal battery, the only source Type from which classify() reads a
// level.
QJsonObject internal(QJsonObject fields) {
    fields.insert("Type", "InternalBattery");
    return fields;
}

TEST(PowerClassificationTest, TheFirstInternalBatteryDecides) {
    struct Case {
        const char* what;
        QList<QJsonObject> sources;
        Reading expected;
    };
    const QJsonObject ups{{"Type", "UPS"}, {"Current Capacity", 10}, {"Max Capacity", 100}};
    // Percent is Current over Max times 100, rounded half away from zero: 4200/5000 gives 84, 1/8
    // gives 12.5 and so 13, and 150/100 stays 150. A capacity that is not a whole JSON number, a
    // missing or zero maximum, or a result too large for an integer gives one miss. Charging is
    // still read: AC Power, or an Is Charging that is a true Boolean.
    const Case cases[] = {
        {"84% of 4200/5000",
         {internal({{"Current Capacity", 4200}, {"Max Capacity", 5000}})},
         {BatteryStatus::Percent{84}, false}},
        {"12.5 rounds away from zero",
         {internal({{"Current Capacity", 1}, {"Max Capacity", 8}})},
         {BatteryStatus::Percent{13}, false}},
        {"not clamped",
         {internal({{"Current Capacity", 150}, {"Max Capacity", 100}})},
         {BatteryStatus::Percent{150}, false}},
        {"AC power counts as charging whatever the flag says",
         {internal({{"Current Capacity", 50},
                    {"Max Capacity", 100},
                    {"Power Source State", "AC Power"},
                    {"Is Charging", false}})},
         {BatteryStatus::Percent{50}, true}},
        {"the charging flag alone",
         {internal({{"Current Capacity", 50}, {"Max Capacity", 100}, {"Is Charging", true}})},
         {BatteryStatus::Percent{50}, true}},
        {"a charging flag that is not a Boolean",
         {internal({{"Current Capacity", 50}, {"Max Capacity", 100}, {"Is Charging", 1}})},
         {BatteryStatus::Percent{50}, false}},
        {"no maximum",
         {internal({{"Current Capacity", 50}, {"Power Source State", "AC Power"}})},
         {kMiss1, true}},
        {"a maximum of 0",
         {internal({{"Current Capacity", 50}, {"Max Capacity", 0}})},
         {kMiss1, false}},
        {"a capacity given as text",
         {internal({{"Current Capacity", "84"}, {"Max Capacity", 100}})},
         {kMiss1, false}},
        {"a capacity with a fraction",
         {internal({{"Current Capacity", 84.5}, {"Max Capacity", 100}})},
         {kMiss1, false}},
        {"a percentage no integer can hold",
         {internal({{"Current Capacity", 1e300}, {"Max Capacity", 1}})},
         {kMiss1, false}},
        {"other sources are passed over",
         {ups, internal({{"Current Capacity", 30}, {"Max Capacity", 100}}),
          internal({{"Current Capacity", 90}, {"Max Capacity", 100}})},
         {BatteryStatus::Percent{30}, false}},
    };
    // Fails the test if classify() asks the service callback, which must not happen while an
    // internal battery source is present.
    const auto never = [] {
        ADD_FAILURE() << "the battery service is not asked when there is a battery source";
        return true;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PowerMonitor::classify(c.sources, never, [] { return std::nullopt; }), c.expected)
            << c.what;
    }
}

TEST(PowerClassificationTest, WithoutABatterySourceTheServiceDecides) {
    // Neither a UPS source nor a Type that is not a string counts as a battery.
    const QList<QJsonObject> noBattery = {QJsonObject{{"Type", "UPS"}}, QJsonObject{{"Type", 7}}};
    bool askedExternal = false;
    // Builds an external-power callback that returns answer and records that it was asked.
    const auto external = [&](std::optional<bool> answer) {
        return [&askedExternal, answer] {
            askedExternal = true;
            return answer;
        };
    };
    // Without a battery service the result is no battery and not charging, and external power is
    // never asked.
    EXPECT_EQ(PowerMonitor::classify(
                  noBattery, [] { return false; }, external(true)),
              (Reading{BatteryStatus::None{}, false}));
    EXPECT_FALSE(askedExternal) << "no service, no question about external power";
    // With a service but no battery source, the result is one miss and external power decides
    // charging; an empty list behaves like a list without a battery source.
    EXPECT_EQ(PowerMonitor::classify(
                  {}, [] { return true; }, external(true)),
              (Reading{kMiss1, true}));
    // An unknown external state counts as not charging.
    EXPECT_EQ(PowerMonitor::classify(
                  noBattery, [] { return true; }, external(std::nullopt)),
              (Reading{kMiss1, false}));
}

TEST(PowerClassificationTest, DescribesEveryReading) {
    EXPECT_EQ(PowerMonitor::describe(BatteryStatus::Percent{84}), "84%");
    // Negative levels are printed as they are.
    EXPECT_EQ(PowerMonitor::describe(BatteryStatus::Percent{-3}), "-3%");
    EXPECT_EQ(PowerMonitor::describe(kMiss2), "unreadable (miss 2)");
    EXPECT_EQ(PowerMonitor::describe(BatteryStatus::None{}), "n/a (no battery)");
    // A value outside the named thermal states falls back to "unknown".
    EXPECT_EQ(PowerMonitor::thermalName(static_cast<platform::ThermalState>(9)), "unknown");
}

// A machine of its own with a recording log; the monitor's reader is scripted unless a test
// wants the stand-in's.
class PowerMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous root is saved so that TearDown restores whatever the process had; setSink
        // returns the sink it replaces.
        m_previousRoot = qgetenv("WYNDLARK_PLATFORM_ROOT");
        qputenv("WYNDLARK_PLATFORM_ROOT", QFile::encodeName(m_root.path()));
        m_previousSink = platform::UnifiedLog::setSink(m_log);
    }
    void TearDown() override {
        // Restores in the reverse order of SetUp.
        platform::UnifiedLog::setSink(m_previousSink);
        qputenv("WYNDLARK_PLATFORM_ROOT", m_previousRoot);
    }

    // The reader returns m_next on each call and the interval is 30 s; every reported change
    // increments m_changes.
    std::unique_ptr<PowerMonitor> scripted() {
        auto monitor = std::make_unique<PowerMonitor>(
            m_clock, [this] { return m_next; }, runtime::Seconds(30));
        monitor->setOnChange([this] { ++m_changes; });
        return monitor;
    }
    // Makes the stand-in post a power-source notification and waits until it was handled.
    void notify() {
        // Counts the log messages first, because a handled notification that changes the reading
        // logs one line.
        const int reads = m_log->messages().size();
        // Writing the power-sources file makes the simulated power post a notification.
        ASSERT_TRUE(platform::SimState("power", m_root.path())
                        .write("power-sources.json", {{"list", QJsonArray{}}}));
        // Nothing to wait for when the reading does not change; give the event a moment.
        testkit::pumpUntil([&] { return int(m_log->messages().size()) > reads; }, 300ms);
    }

    QTemporaryDir m_root;
    runtime::ManualClock m_clock;
    std::shared_ptr<platform::RecordingLogSink> m_log =
        std::make_shared<platform::RecordingLogSink>();
    // Starts unreadable, so a fresh monitor begins at one miss and schedules a re-read.
    Reading m_next{kMiss1, false};
    int m_changes = 0;

private:
    QByteArray m_previousRoot;
    std::shared_ptr<platform::UnifiedLogSink> m_previousSink;
};

TEST_F(PowerMonitorTest, UnreadableReadingsCountOneThenTwoThenStaySilent) {
    auto monitor = scripted();
    monitor->start();
    EXPECT_EQ(monitor->battery(), kMiss1);
    // Advancing by the interval fires the re-read, which finds a second miss in a row.
    m_clock.advance(30s);
    EXPECT_EQ(monitor->battery(), kMiss2);
    EXPECT_EQ(m_changes, 1) << "the second miss is a change";
    // A third miss stays at two, and it neither logs nor reports a change.
    m_clock.advance(30s);
    EXPECT_EQ(monitor->battery(), kMiss2);
    EXPECT_EQ(m_changes, 1);
    // refresh reads m_next again but does not add to the miss count.
    monitor->refresh();
    EXPECT_EQ(monitor->battery(), kMiss2) << "a refresh counts no miss";
    // The start line records the first reading; later lines record only changes.
    EXPECT_EQ(m_log->messages(),
              (std::vector<QString>{
                  "power monitor started (battery unreadable (miss 1), on battery, thermal "
                  "nominal)",
                  "battery unreadable (miss 2) on battery"}));

    // A readable battery cancels the re-read; the next miss starts again at 1.
    m_next = {BatteryStatus::Percent{50}, true};
    // The scheduled re-read finds 50% and charging. With a readable battery nothing further is
    // scheduled.
    m_clock.advance(30s);
    EXPECT_EQ(monitor->battery(), BatteryStatus::Percent{50});
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    m_next = {kMiss1, true};
    // The notification reads a miss and the count starts again at 1; the next re-read brings it to
    // 2.
    notify();
    EXPECT_EQ(monitor->battery(), kMiss1);
    m_clock.advance(30s);
    EXPECT_EQ(monitor->battery(), kMiss2);
    // The four changes are: miss 2, then 50%, then miss 1 after the notification, then miss 2
    // again.
    EXPECT_EQ(m_changes, 4);
    EXPECT_EQ(m_log->messages().back(), "battery unreadable (miss 2) charging");
}

TEST_F(PowerMonitorTest, StartsOnceStopsCleanlyAndReadsAgainOnRestart) {
    auto monitor = scripted();
    monitor->start();
    // A second start logs nothing and schedules nothing.
    monitor->start();
    EXPECT_EQ(m_log->messages().size(), 1u);
    EXPECT_EQ(m_clock.pendingCount(), 1u) << "the re-read of the unreadable battery";
    // stop cancels the pending re-read, and a second stop changes nothing.
    monitor->stop();
    monitor->stop();
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    m_next = {BatteryStatus::Percent{70}, false};
    // Notifications after stop are not read, so the battery keeps its last value.
    notify();
    EXPECT_EQ(monitor->battery(), kMiss1) << "a stopped monitor reads nothing";

    // Restarting reads again and logs a new start line but does not call the change handler.
    monitor->start();
    EXPECT_EQ(monitor->battery(), BatteryStatus::Percent{70});
    EXPECT_EQ(m_log->messages().back(),
              "power monitor started (battery 70%, on battery, thermal nominal)");
    EXPECT_EQ(m_changes, 0) << "starting is not a change";
    // Destroying the monitor stops it; the notify after it must find no handler left to call.
    monitor.reset(); // stops
    EXPECT_EQ(m_clock.pendingCount(), 0u);
    notify();
}

TEST_F(PowerMonitorTest, WithoutANotificationSourceItLogsOnceAndStillReReads) {
    // A machine whose power folder cannot exist: its root lies below a regular file.
    QFile blocker(m_root.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With the root below a regular file, the power folder can never be created, so the
    // notification source cannot be set up.
    qputenv("WYNDLARK_PLATFORM_ROOT", QFile::encodeName(m_root.path() + "/file/machine"));
    auto monitor = scripted();
    monitor->start();
    ASSERT_GE(m_log->entries().size(), 1u);
    // The failure is logged once, at error level, naming the platform call.
    EXPECT_EQ(m_log->entries().front().message,
              "power monitor: IOPSNotificationCreateRunLoopSource failed");
    EXPECT_EQ(m_log->entries().front().level, LogLevel::error);
    m_clock.advance(30s);
    // The re-reads run on the clock, independent of notifications.
    EXPECT_EQ(monitor->battery(), kMiss2) << "the re-reads go on without notifications";
}

TEST_F(PowerMonitorTest, TheStandInsBatteryAndThermalChangesReachTheHandlerOnTheMainThread) {
    // 80% and charging are written before start, so the first read sees them.
    ASSERT_TRUE(platform::SimulatedPower::setBattery(m_root.path(), 80, true));
    // Built without a reader, so the monitor reads the simulated power files.
    PowerMonitor monitor(m_clock);
    bool offMainThread = false;
    monitor.setOnChange([&] {
        // Records whether any call arrived off the application's thread; once true it stays true.
        offMainThread = offMainThread || QThread::currentThread() != qApp->thread();
        ++m_changes;
    });
    monitor.start();
    EXPECT_EQ(monitor.battery(), BatteryStatus::Percent{80});
    EXPECT_TRUE(monitor.isCharging());

    // Each write from here on reaches the monitor as a notification, and pumping waits for the
    // handler call.
    ASSERT_TRUE(platform::SimulatedPower::setBattery(m_root.path(), 35, false));
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_changes == 1; }));
    EXPECT_EQ(monitor.battery(), BatteryStatus::Percent{35});
    EXPECT_FALSE(monitor.isCharging());

    ASSERT_TRUE(
        platform::SimulatedPower::setThermal(m_root.path(), platform::ThermalState::serious));
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_changes == 2; }));
    EXPECT_EQ(monitor.thermalState(), platform::ThermalState::serious);
    // Writing the same thermal state again must not count as a change.
    ASSERT_TRUE(
        platform::SimulatedPower::setThermal(m_root.path(), platform::ThermalState::serious));
    ASSERT_TRUE(platform::SimulatedPower::setNoBattery(m_root.path()));
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_changes == 3; }));
    // Pumps for 100 ms with a condition that never holds, giving any extra change time to arrive.
    testkit::pumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(m_changes, 3) << "the same thermal state twice is one change";
    EXPECT_EQ(monitor.battery(), BatteryStatus::None{});
    EXPECT_FALSE(offMainThread);
    const auto messages = m_log->messages();
    // The first message is the start line and is skipped.
    EXPECT_EQ(std::vector<QString>(messages.begin() + 1, messages.end()),
              (std::vector<QString>{"battery 35% on battery", "thermal state serious",
                                    "battery n/a (no battery) on battery"}));
}

TEST_F(PowerMonitorTest, InstantPowerSignExtendsTheRegisterAndNeedsBothNumbers) {
    // Writes a power document with an optional smartBattery entry, then reads the instant power
    // from it.
    const auto watts = [&](const QJsonValue& battery) {
        QJsonObject document{{"list", QJsonArray{}}};
        if (!battery.isUndefined()) {
            document.insert("smartBattery", battery);
        }
        EXPECT_TRUE(
            platform::SimState("power", m_root.path()).write("power-sources.json", document));
        return PowerMonitor::readInstantWatts();
    };
    // Watts are amperage times voltage divided by a million. 4294966296 read as a signed 32-bit
    // register is -1000, so it gives the same result as -1000: -1000 × 12000 / 1e6 = -12 W. 1500 ×
    // 12000 gives 18 W.
    EXPECT_EQ(watts(QJsonObject{{"InstantAmperage", 4294966296.0}, {"Voltage", 12000}}), -12.0);
    EXPECT_EQ(watts(QJsonObject{{"InstantAmperage", -1000}, {"Voltage", 12000}}), -12.0);
    EXPECT_EQ(watts(QJsonObject{{"InstantAmperage", 1500}, {"Voltage", 12000}}), 18.0);
    // At 2^32 the value is out of the 32-bit range and is used as it is: 4294967296 × 1000 / 1e6 =
    // 4294967.296.
    EXPECT_EQ(watts(QJsonObject{{"InstantAmperage", 4294967296.0}, {"Voltage", 1000}}), 4294967.296)
        << "above the 32-bit range nothing is extended";
    // A missing voltage, an amperage given as text, or no smartBattery entry at all gives no
    // reading.
    EXPECT_FALSE(watts(QJsonObject{{"InstantAmperage", 1500}}));
    EXPECT_FALSE(watts(QJsonObject{{"InstantAmperage", "1500"}, {"Voltage", 12000}}));
    EXPECT_FALSE(watts(QJsonValue::Undefined));
    // With no smartBattery entry, external power is unknown; only a Boolean ExternalConnected
    // gives an answer.
    EXPECT_EQ(PowerMonitor::externalPowerConnected(), std::nullopt);
    watts(QJsonObject{{"ExternalConnected", true}});
    EXPECT_EQ(PowerMonitor::externalPowerConnected(), true);
    watts(QJsonObject{{"ExternalConnected", "Yes"}});
    EXPECT_EQ(PowerMonitor::externalPowerConnected(), std::nullopt);
}

TEST_F(PowerMonitorTest, TheDefaultReaderSkipsDescriptionsThatAreNotDictionaries) {
    // The string and the number in the list are skipped, so the dictionary after them decides.
    ASSERT_TRUE(platform::SimState("power", m_root.path())
                    .write("power-sources.json",
                           {{"list", QJsonArray{"InternalBattery", 3,
                                                internal({{"Current Capacity", 42},
                                                          {"Max Capacity", 100}})}}}));
    EXPECT_EQ(PowerMonitor::readBattery(), (Reading{BatteryStatus::Percent{42}, false}));
    // A list that is not an array yields no battery and not charging.
    ASSERT_TRUE(platform::SimState("power", m_root.path())
                    .write("power-sources.json", {{"list", "not a list"}}));
    EXPECT_EQ(PowerMonitor::readBattery(), (Reading{BatteryStatus::None{}, false}));
}

} // namespace
} // namespace wyndlark
