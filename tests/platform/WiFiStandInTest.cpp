#include "platform/LocationManager.h"
#include "platform/LocationState.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/WiFiClient.h"
#include "platform/WiFiState.h"
#include "platform/machine/SimulatedNetwork.h"
#include "support/EventLoop.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace wyndlark::platform {
namespace {

// The name holds a typographic apostrophe and double quotes. The password holds quotes, a
// backslash, an emoji and an accented letter. Both must survive arguments, standard input and JSON
// unchanged.
const QString kHotspot = QStringLiteral("Bob’s \"iPhone\"");
const QString kPassword = QStringLiteral("it's \"x\" \\ 🔐 é");

class WiFiStandInTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }

    testkit::ProgramRun run(const QString& systemPath, const QStringList& arguments,
                            const QByteArray& input = {}) const {
        return testkit::runProgram(m_machine.path(systemPath), arguments, input);
    }
    testkit::ProgramRun networksetup(const QStringList& arguments) const {
        return run(QStringLiteral("/usr/sbin/networksetup"), arguments);
    }
    // wyndlark-sim with standard input.
    int sim(const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess process;
        process.start(testkit::SimulatedMachine::simTool(), arguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(30000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // The test stops with a failure if the update is refused.
    void change(const std::function<void(WiFiState&)>& edit) {
        ASSERT_TRUE(WiFiState::update(m_machine.root(), [&](WiFiState& state) {
            edit(state);
            return true;
        }));
    }
    WiFiState state() const { return WiFiState::read(m_machine.root()).value(); }
    WiFiInterface wifi() const {
        const auto found = WiFiClient::interfaceWithName(QStringLiteral("en0"), m_machine.root());
        EXPECT_TRUE(found.has_value());
        return *found;
    }
    // An absent log file reads as no calls at all.
    QStringList log() const {
        QFile file(WiFiState::store(m_machine.root()).file(QStringLiteral("log.jsonl")));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    testkit::SimulatedMachine m_machine;
};

TEST_F(WiFiStandInTest, NetworksetupAnswersInTheToolsLayout) {
    // A fresh machine has a Thunderbolt bridge and Wi-Fi on en0, joins no network and prefers
    // none.
    EXPECT_EQ(networksetup({"-listallhardwareports"}).out,
              "\nHardware Port: Thunderbolt Bridge\nDevice: bridge0\nEthernet Address: N/A\n\n"
              "Hardware Port: Wi-Fi\nDevice: en0\nEthernet Address: a4:83:e7:5c:10:01\n\n"
              "VLAN Configurations\n===================\n");
    EXPECT_EQ(networksetup({"-getairportnetwork", "en0"}).out,
              "You are not associated with an AirPort network.\n");
    EXPECT_EQ(networksetup({"-listpreferredwirelessnetworks", "en0"}).out,
              "Preferred networks on en0:\n");

    ASSERT_EQ(sim({"network", "add", "Home"}), 0);
    ASSERT_EQ(sim({"wifi", "join", "Home"}), 0);
    ASSERT_EQ(sim({"known", "add", kHotspot}), 0);
    EXPECT_EQ(networksetup({"-getairportnetwork", "en0"}).out, "Current Wi-Fi Network: Home\n");
    // Joining Home put it first among the preferred networks, ahead of the network saved with
    // `known add`.
    EXPECT_EQ(networksetup({"-listpreferredwirelessnetworks", "en0"}).out,
              "Preferred networks on en0:\n\tHome\n\t" + kHotspot + "\n");
    QString shown;
    ASSERT_EQ(m_machine.sim({"show"}, &shown), 0);
    EXPECT_TRUE(shown.contains("\nwifi power on, network Home\nwifi networks Home\nwifi preferred "
                               "Home, " +
                               kHotspot + "\nwired link up\n"))
        << shown.toStdString();

    ASSERT_EQ(sim({"wifi", "power", "off"}), 0);
    EXPECT_EQ(networksetup({"-getairportnetwork", "en0"}).out,
              "You are not associated with an AirPort network.\nWi-Fi power is currently off.\n");
    // bridge0 exists but is not Wi-Fi. The error goes to standard output, and the status is
    // nonzero.
    const testkit::ProgramRun other = networksetup({"-getairportnetwork", "bridge0"});
    EXPECT_EQ(
        other.out,
        "bridge0 is not a Wi-Fi interface.\n** Error: Error obtaining wireless information.\n");
    EXPECT_NE(other.status, 0);
    EXPECT_NE(networksetup({"-setairportpower", "en0", "on"}).status, 0);
}

TEST_F(WiFiStandInTest, JoiningTakesTheRightPasswordOrASavedNetworkAndNeverStoresThePassword) {
    // The trailing newline ends the password read from standard input and is not part of it. The
    // exact password joins further down.
    ASSERT_EQ(sim({"network", "add", kHotspot, "--password-stdin"}, kPassword.toUtf8() + "\n"), 0);
    ASSERT_EQ(sim({"network", "add", "Far", "--out-of-range"}), 0);
    const WiFiInterface en0 = wifi();

    const auto found = en0.scanForNetworks(kHotspot);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::vector<WiFiNetwork>{{kHotspot}});
    EXPECT_TRUE(en0.scanForNetworks(QStringLiteral("Far"))->empty());
    // Scans match names exactly: the lower-case spelling finds nothing.
    EXPECT_TRUE(en0.scanForNetworks(QStringLiteral("bob’s \"iphone\""))->empty());

    // Passwords are compared exactly: one trailing space fails authentication.
    EXPECT_EQ(en0.associate({kHotspot}, kPassword + u' ').error().code,
              WiFiError::kAuthenticationFailed);
    EXPECT_EQ(en0.associate({kHotspot}, std::nullopt).error().code,
              WiFiError::kAuthenticationFailed)
        << "without a password only a saved network joins";
    EXPECT_EQ(en0.associate({QStringLiteral("Far")}, std::nullopt).error().code,
              WiFiError::kNetworkNotFound);
    EXPECT_FALSE(state().current);
    ASSERT_TRUE(en0.associate({kHotspot}, kPassword).has_value());
    EXPECT_EQ(state().current, kHotspot);

    ASSERT_EQ(sim({"wifi", "drop"}), 0);
    ASSERT_EQ(sim({"known", "add", kHotspot}), 0);
    // A saved network joins without a password.
    EXPECT_TRUE(en0.associate({kHotspot}, std::nullopt).has_value());

    for (const QString& file : {WiFiState::store(m_machine.root()).file(WiFiState::kDocument),
                                WiFiState::store(m_machine.root()).file("log.jsonl")}) {
        QFile stored(file);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        EXPECT_FALSE(bytes.contains(kPassword.toUtf8()));
        // The compact JSON of {"p": password} begins with the six characters {"p":" and ends with
        // the two characters "}. Cutting those off leaves the password exactly as JSON escapes it,
        // so neither the raw nor the escaped form may be stored.
        EXPECT_FALSE(bytes.contains(QJsonDocument(QJsonObject{{"p", kPassword}})
                                        .toJson(QJsonDocument::Compact)
                                        .mid(6)
                                        .chopped(2)));
    }
    const QStringList calls = log();
    // Three scans come first, then five associations. Entry 3 is the first association, made with
    // the wrong password, and it records only that a password was given.
    ASSERT_EQ(calls.size(), 8);
    EXPECT_EQ(QJsonDocument::fromJson(calls.at(3).toUtf8()).object(),
              QJsonObject({{"call", "associate"},
                           {"interface", "en0"},
                           {"ssid", kHotspot},
                           {"password", true},
                           {"result", double(WiFiError::kAuthenticationFailed)}}));
}

TEST_F(WiFiStandInTest, PowerOffLeavesTheNetworkAndPowerOnRejoinsASavedOneInRange) {
    ASSERT_EQ(sim({"network", "add", "Home"}), 0);
    ASSERT_EQ(sim({"network", "add", "Cafe"}), 0);
    ASSERT_EQ(sim({"wifi", "join", "Cafe"}), 0);
    // Marking the joined network out of range must leave it.
    ASSERT_EQ(sim({"network", "add", "Cafe", "--out-of-range"}), 0);
    EXPECT_FALSE(state().current) << "a network that leaves range is left";
    ASSERT_EQ(sim({"known", "add", "Home"}), 0);

    const WiFiInterface en0 = wifi();
    ASSERT_TRUE(en0.setPower(false).has_value());
    EXPECT_FALSE(state().powered);
    EXPECT_EQ(en0.scanForNetworks("Home").error().code, WiFiError::kPowerOff);
    ASSERT_TRUE(en0.setPower(true).has_value());
    // Powering on rejoins a saved network in range. Cafe was joined earlier and is preferred
    // first, but it is out of range, so Home is joined.
    EXPECT_EQ(state().current, "Home") << "Cafe is preferred first but out of range";

    // With auto-join off and no current network, powering on joins nothing.
    change([](WiFiState& wifi) {
        wifi.current.reset();
        wifi.autoJoin = false;
    });
    ASSERT_TRUE(en0.setPower(true).has_value());
    EXPECT_FALSE(state().current);
}

TEST_F(WiFiStandInTest, InjectedFaultsAndAMissingInterfaceFailTheFrameworkCalls) {
    ASSERT_EQ(sim({"network", "add", "Home"}), 0);
    // Injected fault codes come back unchanged from the calls. The failed setPower leaves the
    // power on.
    ASSERT_EQ(m_machine.sim({"fault", "wifi", R"({"scan": -3905, "power": -3903})"}), 0);
    const WiFiInterface en0 = wifi();
    EXPECT_EQ(en0.scanForNetworks("Home").error(), WiFiError{-3905});
    EXPECT_EQ(en0.setPower(false).error(), WiFiError{-3903});
    EXPECT_TRUE(state().powered);
    EXPECT_EQ(WiFiError{-3905}.description(),
              "The operation couldn’t be completed. (com.apple.coreWLAN.error error -3905.)");

    // The missing-interface fault hides en0 from WiFiClient only: networksetup still lists it.
    ASSERT_EQ(m_machine.sim({"fault", "wifi", R"({"missingInterface": true})"}), 0);
    EXPECT_FALSE(WiFiClient::interfaceWithName("en0", m_machine.root()));
    EXPECT_TRUE(networksetup({"-listallhardwareports"}).out.contains("Device: en0\n"));
    ASSERT_EQ(m_machine.sim({"fault", "wifi", "clear"}), 0);
    EXPECT_TRUE(WiFiClient::interfaceWithName("en0", m_machine.root()));
    EXPECT_FALSE(WiFiClient::interfaceWithName("bridge0", m_machine.root()));
}

TEST_F(WiFiStandInTest, TheNetworkNameIsHiddenWithoutLocationAuthorization) {
    ASSERT_EQ(sim({"network", "add", kHotspot}), 0);
    ASSERT_EQ(sim({"wifi", "join", kHotspot}), 0);
    const WiFiInterface en0 = wifi();
    // The network name is empty for the three statuses that are not an authorization, and is given
    // in full for the two that are.
    for (const char* status : {"notDetermined", "restricted", "denied"}) {
        ASSERT_EQ(sim({"location", "set", status}), 0);
        EXPECT_EQ(en0.ssid(), "") << status;
    }
    for (const char* status : {"authorizedAlways", "authorizedWhenInUse"}) {
        ASSERT_EQ(sim({"location", "set", status}), 0);
        EXPECT_EQ(en0.ssid(), kHotspot) << status;
    }
}

TEST_F(WiFiStandInTest, LocationRequestsGiveTheScriptedAnswerOnlyWhenUndecided) {
    LocationManager manager(m_machine.root());
    int callbacks = 0;
    QObject::connect(&manager, &LocationManager::authorizationChanged, [&] { ++callbacks; });
    EXPECT_EQ(manager.authorizationStatus(), LocationAuthorization::notDetermined);
    // Changing the scripted answer while undecided already emits one authorizationChanged, and it
    // is delivered through the event loop.
    ASSERT_EQ(sim({"location", "answer", "denied"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return callbacks == 1; }));

    // The status changes at once, and the signal follows later from the event loop.
    manager.requestWhenInUseAuthorization();
    EXPECT_EQ(manager.authorizationStatus(), LocationAuthorization::denied);
    ASSERT_TRUE(testkit::pumpUntil([&] { return callbacks == 2; }));
    ASSERT_TRUE(LocationState::update(m_machine.root(), [](LocationState& location) {
        location.answer = LocationAuthorization::authorizedAlways;
    }));
    // Once decided, a new request leaves the status as it was, yet it is still counted, which
    // gives 2.
    manager.requestWhenInUseAuthorization();
    EXPECT_EQ(manager.authorizationStatus(), LocationAuthorization::denied);
    EXPECT_EQ(LocationState::read(m_machine.root())->requests, 2);

    QString shown;
    ASSERT_EQ(m_machine.sim({"show"}, &shown), 0);
    EXPECT_TRUE(shown.contains("\nlocation denied, requests 2\n")) << shown.toStdString();
    // "allowed" is not a status, so wyndlark-sim fails.
    EXPECT_NE(sim({"location", "set", "allowed"}), 0);
}

// Location Services as a whole are on by default; turning them off leaves the application's own
// authorization as it was, and a machine whose Location state cannot be read has them off.
TEST_F(WiFiStandInTest, LocationServicesAreOnUntilTheMachineTurnsThemOff) {
    ASSERT_EQ(sim({"location", "set", "authorizedAlways"}), 0);
    EXPECT_TRUE(LocationManager::locationServicesEnabled(m_machine.root()));
    ASSERT_EQ(sim({"location", "services", "off"}), 0);
    EXPECT_FALSE(LocationManager::locationServicesEnabled(m_machine.root()));
    EXPECT_EQ(LocationState::read(m_machine.root())->status,
              LocationAuthorization::authorizedAlways);
    QString shown;
    ASSERT_EQ(m_machine.sim({"show"}, &shown), 0);
    EXPECT_TRUE(shown.contains("\nlocation services off\n")) << shown.toStdString();
    ASSERT_EQ(sim({"location", "services", "on"}), 0);
    EXPECT_TRUE(LocationManager::locationServicesEnabled(m_machine.root()));
    EXPECT_NE(sim({"location", "services", "maybe"}), 0);

    const QString document = m_machine.root() + "/sim/location/location.json";
    ASSERT_TRUE(QFile::remove(document));
    // A folder in place of the Location document counts as unreadable state, which turns Location
    // Services off.
    ASSERT_TRUE(QDir().mkpath(document)) << "a folder where the document belongs";
    EXPECT_FALSE(LocationManager::locationServicesEnabled(m_machine.root()));
}

TEST_F(WiFiStandInTest, PathMonitorsReportOnceAfterStartThenOnEveryChangeUntilCancelled) {
    ASSERT_EQ(sim({"network", "add", "Home"}), 0);
    ASSERT_EQ(sim({"network", "add", "Phone"}), 0);
    std::vector<bool> wifiUpdates;
    std::vector<bool> generalUpdates;
    NetworkPathMonitor wifiPath([&](bool satisfied) { wifiUpdates.push_back(satisfied); },
                                NetworkPathMonitor::Interface::wifi, m_machine.root());
    NetworkPathMonitor general([&](bool satisfied) { generalUpdates.push_back(satisfied); },
                               NetworkPathMonitor::Interface::any, m_machine.root());
    wifiPath.start();
    general.start();
    EXPECT_TRUE(wifiUpdates.empty()) << "the first report comes from the event loop";
    ASSERT_TRUE(
        testkit::pumpUntil([&] { return !wifiUpdates.empty() && !generalUpdates.empty(); }));
    EXPECT_EQ(wifiUpdates, std::vector<bool>{false});
    EXPECT_EQ(generalUpdates, std::vector<bool>{true}) << "the wired link is up";

    // The general reports run true, then false when the wired link goes down, true on joining
    // Home, true again on joining Phone and false at power off, giving five. The Wi-Fi reports run
    // false, true, true, false.
    ASSERT_TRUE(SimulatedNetwork::setWiredLink(m_machine.root(), false));
    ASSERT_TRUE(testkit::pumpUntil([&] { return generalUpdates.size() == 2; }));
    ASSERT_EQ(sim({"wifi", "join", "Home"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return wifiUpdates.size() == 2; }));
    ASSERT_EQ(sim({"wifi", "join", "Phone"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return wifiUpdates.size() == 3; }))
        << "another network is another path";
    ASSERT_EQ(sim({"wifi", "power", "off"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return wifiUpdates.size() == 4; }));
    ASSERT_TRUE(testkit::pumpUntil([&] { return generalUpdates.size() == 5; }));
    EXPECT_EQ(wifiUpdates, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(generalUpdates, (std::vector<bool>{true, false, true, true, false}));

    wifiPath.cancel();
    ASSERT_EQ(sim({"wifi", "power", "on"}), 0);
    ASSERT_TRUE(testkit::pumpUntil([&] { return generalUpdates.size() == 6; }));
    // Pumping for another 50 ms gives any late report from the cancelled monitor time to arrive
    // before the count is checked.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(wifiUpdates.size(), 4u);
}

} // namespace
} // namespace wyndlark::platform
