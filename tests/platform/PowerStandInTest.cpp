/*
 * Tests the simulated power sources. PowerSources, SmartBattery, PowerSourceNotification and
 * ProcessThermalState read or watch JSON that SimulatedPower, or storeRaw, writes under a machine
 * root found through WYNDLARK_PLATFORM_ROOT. The fixture points that variable at a fresh temporary
 * directory in SetUp and puts the old value back in TearDown, so no test sees another's state. The
 * tests cover raw pass-through of the stored list, the battery shape SimulatedPower writes, and
 * which writes wake which callbacks on which thread.
 */
#include "platform/PowerSourceNotification.h"
#include "platform/PowerSources.h"
#include "platform/ProcessThermalState.h"
#include "platform/SimState.h"
#include "platform/SmartBattery.h"
#include "platform/machine/SimulatedPower.h"
#include "support/EventLoop.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace wyndlark::platform {
namespace {

// A bare machine root of its own for each test: the power stand-ins need nothing else.
class PowerStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is replaced so that TearDown can restore it.
        m_previous = qgetenv("WYNDLARK_PLATFORM_ROOT");
        qputenv("WYNDLARK_PLATFORM_ROOT", QFile::encodeName(m_root.path()));
    }
    void TearDown() override { qputenv("WYNDLARK_PLATFORM_ROOT", m_previous); }

    void storeRaw(const QJsonObject& document) {
        // Writes straight into the power concern's file, bypassing SimulatedPower, so the test can
        // store shapes SimulatedPower would never produce.
        ASSERT_TRUE(SimState("power", m_root.path()).write(PowerSources::kFile, document));
    }

    QTemporaryDir m_root;
    QByteArray m_previous;
};

TEST_F(PowerStandInTest, PowerSourcesAreGivenBackRawAndAbsentWithoutAList) {
    // With nothing stored, both lookups come back empty.
    EXPECT_FALSE(PowerSources::copyList()) << "no snapshot at all";
    EXPECT_FALSE(SmartBattery::find());

    // The list holds a bare number and an empty object on purpose: copyList must return the array
    // exactly as stored, with no filtering or conversion of entries.
    const QJsonArray raw{QJsonObject{{"Type", "InternalBattery"}, {"Current Capacity", "84"}}, 42,
                         QJsonObject{}};
    storeRaw({{"list", raw}, {"smartBattery", QJsonObject{{"Voltage", 12000.5}}}});
    EXPECT_EQ(PowerSources::copyList(), raw);
    ASSERT_TRUE(SmartBattery::find());
    EXPECT_EQ(SmartBattery::find()->property("Voltage"), QJsonValue(12000.5));
    // A key that is absent from the stored service reads as undefined, not as null or false.
    EXPECT_TRUE(SmartBattery::find()->property("ExternalConnected").isUndefined());

    // A list stored as an object and a battery stored as a boolean both count as absent.
    storeRaw({{"list", QJsonObject{}}, {"smartBattery", true}});
    EXPECT_FALSE(PowerSources::copyList()) << "a list that is not an array";
    EXPECT_FALSE(SmartBattery::find()) << "a service that is not an object";
    storeRaw({});
    EXPECT_FALSE(PowerSources::copyList());
}

TEST_F(PowerStandInTest, TheSimulatedBatteryLooksLikeTheHardware) {
    // The false reads back below as not charging, on battery power, and not externally connected.
    ASSERT_TRUE(SimulatedPower::setBattery(m_root.path(), 35, false));
    const QJsonObject source = PowerSources::copyList()->at(0).toObject();
    EXPECT_EQ(source.value("Type"), "InternalBattery");
    EXPECT_EQ(source.value("Current Capacity"), 35);
    EXPECT_EQ(source.value("Max Capacity"), 100);
    EXPECT_EQ(source.value("Is Charging"), false);
    EXPECT_EQ(source.value("Power Source State"), "Battery Power");
    EXPECT_EQ(SmartBattery::find()->property("ExternalConnected"), false);
    // 4294965796 is 4294967296 minus 1500, so this is a current of -1500 read as a 32-bit unsigned
    // value.
    EXPECT_EQ(SmartBattery::find()->property("InstantAmperage").toInteger(), 4294965796)
        << "a discharge as the register's unsigned pattern";

    ASSERT_TRUE(SimulatedPower::setUnreadable(m_root.path(), true));
    EXPECT_FALSE(PowerSources::copyList()->at(0).toObject().contains("Max Capacity"));
    EXPECT_EQ(SmartBattery::find()->property("ExternalConnected"), true);

    ASSERT_TRUE(SimulatedPower::setThermal(m_root.path(), ThermalState::critical));
    // describe lists the battery line first and the thermal line second.
    EXPECT_EQ(SimulatedPower::describe(m_root.path()),
              QStringList({"battery unreadable, charging", "thermal critical"}));
    // With no battery, the list is an empty array rather than absent, while the smart battery
    // service disappears.
    ASSERT_TRUE(SimulatedPower::setNoBattery(m_root.path()));
    EXPECT_EQ(PowerSources::copyList(), QJsonArray());
    EXPECT_FALSE(SmartBattery::find());
    EXPECT_EQ(SimulatedPower::describe(m_root.path())->front(), "battery none");
}

TEST_F(PowerStandInTest, ThePowerSourceNotificationComesOncePerWriteOnTheMainThread) {
    // A plain int is enough because the callback checks that it runs on the main thread.
    int calls = 0;
    auto source = PowerSourceNotification::create([&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++calls;
    });
    ASSERT_TRUE(source);
    ASSERT_TRUE(SimulatedPower::setBattery(m_root.path(), 50, true));
    ASSERT_TRUE(SimulatedPower::setBattery(m_root.path(), 49, false));
    ASSERT_TRUE(SimulatedPower::setThermal(m_root.path(), ThermalState::fair));
    // The two battery writes must give two calls, and the thermal write must add none.
    ASSERT_TRUE(testkit::pumpUntil([&] { return calls >= 2; }));
    // A never-true condition pumps events for a further 100 ms, so any late extra call is counted.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 2) << "the thermal state is not a power source";

    // After stop, no write reaches the callback, even though source is still alive.
    source->stop();
    ASSERT_TRUE(SimulatedPower::setBattery(m_root.path(), 48, false));
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(calls, 2);
}

TEST_F(PowerStandInTest, ThermalObserversAreCalledOnAWorkerThreadUntilRemoved) {
    EXPECT_EQ(ProcessThermalState::current(), ThermalState::nominal) << "nothing stored";
    // Atomics are needed because the observer runs on a worker thread while the main thread reads
    // these values.
    std::atomic<int> calls = 0;
    std::atomic<bool> onMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    const auto id = ProcessThermalState::addObserver([&] {
        // Once any call has run on the main thread, this stays true.
        onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
        ++calls;
    });
    ASSERT_TRUE(SimulatedPower::setThermal(m_root.path(), ThermalState::serious));
    ASSERT_TRUE(SimulatedPower::setThermal(m_root.path(), ThermalState::critical));
    ASSERT_TRUE(SimulatedPower::setBattery(m_root.path(), 20, false));
    // The two thermal writes must give two calls, and the battery write must not add a third.
    ASSERT_TRUE(testkit::pumpUntil([&] { return calls >= 2; }));
    EXPECT_EQ(ProcessThermalState::current(), ThermalState::critical);
    ProcessThermalState::removeObserver(id);
    // The count is taken right after removal, so the later write can be compared against it.
    const int seen = calls;
    EXPECT_EQ(seen, 2) << "one call per write of the thermal state, none for the battery";
    EXPECT_FALSE(onMainThread);

    ASSERT_TRUE(SimulatedPower::setThermal(m_root.path(), ThermalState::nominal));
    // A plain sleep gives a late call time to arrive, because the observer does not run through
    // the main event loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls, seen);
}

TEST_F(PowerStandInTest, AThermalObserverMayRemoveItselfAndAnotherTakesOver) {
    std::atomic<int> first = 0;
    // Atomic because the observer reads it on the worker thread while the main thread assigns it.
    // The first call can only come after the write below.
    std::atomic<ProcessThermalState::ObserverId> self = 0;
    self = ProcessThermalState::addObserver([&] {
        ++first;
        // An observer removing itself from inside its own callback must work.
        ProcessThermalState::removeObserver(self);
    });
    ASSERT_TRUE(SimulatedPower::setThermal(m_root.path(), ThermalState::fair));
    ASSERT_TRUE(testkit::pumpUntil([&] { return first == 1; }));

    std::atomic<int> second = 0;
    // A new observer still receives later writes after the first one removed itself, and the first
    // is not called again.
    const auto next = ProcessThermalState::addObserver([&] { ++second; });
    ASSERT_TRUE(SimulatedPower::setThermal(m_root.path(), ThermalState::serious));
    ASSERT_TRUE(testkit::pumpUntil([&] { return second == 1; }));
    ProcessThermalState::removeObserver(next);
    EXPECT_EQ(first, 1);
}

} // namespace
} // namespace wyndlark::platform
