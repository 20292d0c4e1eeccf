/*
 * Tests SystemStatus as a set of notifying properties: a fresh value holds defaults, and a setter
 * emits its own change signal when the stored value differs. recordNotifications connects every
 * change signal to a recorder that appends the property's name, so each test compares the exact
 * list of names that fired, in order. The single-entry relaunch problem writes are the exception:
 * they notify even when nothing differs. Writes through Qt's property system, by name, follow the
 * same rule as the direct setters.
 */
#include "app/shell/status/SystemStatus.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using runtime::Seconds;

// The names of the properties whose change signal fired, in order.
QStringList recordNotifications(SystemStatus& status, QStringList& into) {
    // Each property name is paired with its change signal. The names double as Qt property names,
    // which the by-name test passes to property and setProperty.
    const std::vector<std::pair<QString, void (SystemStatus::*)()>> signalsByName{
        {"lidClosed", &SystemStatus::lidClosedChanged},
        {"batteryPercent", &SystemStatus::batteryPercentChanged},
        {"isCharging", &SystemStatus::isChargingChanged},
        {"thermalState", &SystemStatus::thermalStateChanged},
        {"wifiSSID", &SystemStatus::wifiSSIDChanged},
        {"lastGap", &SystemStatus::lastGapChanged},
        {"frozenCount", &SystemStatus::frozenCountChanged},
        {"dockerPaused", &SystemStatus::dockerPausedChanged},
        {"throttledBrowsers", &SystemStatus::throttledBrowsersChanged},
        {"browsers", &SystemStatus::browsersChanged},
        {"relaunchProblems", &SystemStatus::relaunchProblemsChanged},
        {"hotspotPasswordReport", &SystemStatus::hotspotPasswordReportChanged},
    };
    QStringList names;
    for (const auto& [name, signal] : signalsByName) {
        // The status itself is the connection context, so the recorders are dropped with it; into
        // must outlive every emission.
        QObject::connect(&status, signal, &status, [&into, name] { into.push_back(name); });
        names.push_back(name);
    }
    // Returning the names lets a caller walk all twelve properties.
    return names;
}

// Two browsers differing in every field, used to check list order and field-level comparison.
const BrowserStatus kChrome{"com.google.Chrome", "Chrome", 101, false};
const BrowserStatus kBrave{"com.brave.Browser", "Brave", 202, true};

// A report for one device whose problem is an error with the given text, so two reports differ
// only by that text.
HotspotPasswordReport errorReport(const QString& text) {
    return {"Phone", HotspotPasswordProblem(HotspotPasswordProblem::Error{text})};
}

TEST(SystemStatusTest, AFreshStatusKnowsNothingButTheDefaults) {
    const SystemStatus status;
    EXPECT_FALSE(status.lidClosed());
    EXPECT_EQ(status.batteryPercent(), std::nullopt);
    EXPECT_FALSE(status.isCharging());
    EXPECT_EQ(status.thermalState(), platform::ThermalState::nominal);
    EXPECT_EQ(status.wifiSSID(), std::nullopt);
    EXPECT_EQ(status.lastGap(), std::nullopt);
    EXPECT_EQ(status.frozenCount(), 0);
    EXPECT_FALSE(status.dockerPaused());
    EXPECT_TRUE(status.throttledBrowsers().empty());
    EXPECT_TRUE(status.browsers().empty());
    EXPECT_TRUE(status.relaunchProblems().empty());
    EXPECT_EQ(status.hotspotPasswordReport(), std::nullopt);
}

TEST(SystemStatusTest, AWriteNotifiesItsOwnPropertyOnlyWhenTheValueChanges) {
    using Step = std::function<void(SystemStatus&)>;
    const struct {
        const char* name;
        // Brings the status to the stored value before anything is recorded.
        Step before;
        // The write under test; only the signals it fires are recorded.
        Step write;
        // Names expected to fire, in order; an empty list means the write changed nothing.
        QStringList notified;
    } cases[] = {
        {"false over a fresh lid", {}, [](auto& s) { s.setLidClosed(false); }, {}},
        {"true over a fresh lid", {}, [](auto& s) { s.setLidClosed(true); }, {"lidClosed"}},
        {"0 over no gap", {}, [](auto& s) { s.setLastGap(Seconds(0)); }, {"lastGap"}},
        {"none over no gap", {}, [](auto& s) { s.setLastGap(std::nullopt); }, {}},
        {"none over a gap",
         [](auto& s) { s.setLastGap(Seconds(4)); },
         [](auto& s) { s.setLastGap(std::nullopt); },
         {"lastGap"}},
        {"equal percent",
         [](auto& s) { s.setBatteryPercent(80); },
         [](auto& s) { s.setBatteryPercent(80); },
         {}},
        {"none percent over 80",
         [](auto& s) { s.setBatteryPercent(80); },
         [](auto& s) { s.setBatteryPercent(std::nullopt); },
         {"batteryPercent"}},
        {"equal thermal",
         {},
         [](auto& s) { s.setThermalState(platform::ThermalState::nominal); },
         {}},
        {"serious thermal",
         {},
         [](auto& s) { s.setThermalState(platform::ThermalState::serious); },
         {"thermalState"}},
        {"empty name over none", {}, [](auto& s) { s.setWifiSSID(QString()); }, {"wifiSSID"}},
        {"browsers equal in order",
         [](auto& s) {
             s.setBrowsers({kChrome, kBrave});
         },
         [](auto& s) {
             s.setBrowsers({kChrome, kBrave});
         },
         {}},
        {"browsers in another order",
         [](auto& s) {
             s.setBrowsers({kChrome, kBrave});
         },
         [](auto& s) {
             // The same two browsers in reverse order count as a change, because the list compares
             // position by position.
             s.setBrowsers({kBrave, kChrome});
         },
         {"browsers"}},
        {"a browser differing in its pid only",
         [](auto& s) { s.setBrowsers({kChrome}); },
         [](auto& s) {
             BrowserStatus again = kChrome;
             // A new pid alone makes the entry unequal, so the list notifies.
             again.pid = 102;
             s.setBrowsers({again});
         },
         {"browsers"}},
        {"throttled equal",
         [](auto& s) {
             s.setThrottledBrowsers({{"a", "A"}});
         },
         [](auto& s) {
             s.setThrottledBrowsers({{"a", "A"}});
         },
         {}},
        {"report with the same error text",
         [](auto& s) { s.setHotspotPasswordReport(errorReport("denied")); },
         [](auto& s) { s.setHotspotPasswordReport(errorReport("denied")); },
         {}},
        {"report with another error text",
         [](auto& s) { s.setHotspotPasswordReport(errorReport("denied")); },
         [](auto& s) { s.setHotspotPasswordReport(errorReport("locked")); },
         {"hotspotPasswordReport"}},
        {"an equal whole problem list",
         [](auto& s) {
             s.setRelaunchProblems({{"a", "x"}});
         },
         [](auto& s) {
             // An equal whole problem list notifies nobody, unlike the single-entry writes in the
             // next two cases.
             s.setRelaunchProblems({{"a", "x"}});
         },
         {}},
        {"removing a problem that is not there",
         {},
         [](auto& s) { s.removeRelaunchProblem("a"); },
         {"relaunchProblems"}},
        {"setting an entry to its own text",
         [](auto& s) {
             // Setting one entry to the text it already has still notifies, as removing an absent
             // entry does.
             s.setRelaunchProblems({{"a", "x"}});
         },
         [](auto& s) { s.setRelaunchProblem("a", "x"); },
         {"relaunchProblems"}},
        {"equal count and docker",
         [](auto& s) { s.setFrozenCount(2); },
         [](auto& s) {
             // Each write equals the stored or default value: the count of 2 was set before, and
             // docker and charging default to false.
             s.setFrozenCount(2);
             s.setDockerPaused(false);
             s.setIsCharging(false);
         },
         {}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh status. before runs ahead of recording, so its own notices are
        // not counted.
        SystemStatus status;
        if (c.before) {
            c.before(status);
        }
        QStringList notified;
        (void)recordNotifications(status, notified);
        c.write(status);
        EXPECT_EQ(notified, c.notified) << c.name;
    }
}

TEST(SystemStatusTest, AWriteThroughThePropertyNameObeysTheSameRule) {
    SystemStatus status;
    QStringList notified;
    const QStringList names = recordNotifications(status, notified);
    // Every property is read and written back by name; setProperty returning true shows the name
    // and value type are accepted.
    for (const QString& name : names) {
        // The value read back is the stored one: writing it changes nothing.
        ASSERT_TRUE(status.setProperty(name.toLatin1().constData(),
                                       status.property(name.toLatin1().constData())))
            << name.toStdString();
    }
    EXPECT_EQ(notified, QStringList());

    // A zero gap over no gap is a change; it is wrapped as OptionalGap, the type lastGap returns.
    ASSERT_TRUE(status.setProperty("lastGap", QVariant::fromValue(OptionalGap(Seconds(0)))));
    EXPECT_EQ(notified, QStringList{"lastGap"});
    EXPECT_EQ(status.lastGap(), OptionalGap(Seconds(0)));
}

} // namespace
} // namespace wyndlark
