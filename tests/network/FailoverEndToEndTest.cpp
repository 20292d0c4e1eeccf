/*
 * Runs NetworkFailover end to end against a simulated machine whose Wi-Fi, networksetup and
 * keychain (in a throwaway Secret Service) the code under test drives directly, with a manual
 * clock as the only thing the test controls. Each test builds or starts the failover, drops Wi-Fi
 * and steps the clock to each planned attempt. It then reads what happened from the machine's
 * Wi-Fi call log, the handoffs log, the captured log and the notifier. The helpers wait with
 * pumpUntil on the failover's tasks in flight, so no check runs while an attempt is still running.
 */
#include "SecretServiceSuite.h"

#include "app/keychain/KeychainHotspotSecretStore.h"
#include "app/keychain/KeychainQueue.h"
#include "app/keychain/KeychainStore.h"
#include "app/network/CoreWLANHotspotJoiner.h"
#include "app/network/CoreWLANWiFiKicker.h"
#include "app/network/NetworkFailover.h"
#include "platform/WiFiState.h"
#include "platform/keychain/KeychainState.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/RecordingNotifier.h"
#include "support/SimulatedMachine.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::WiFiState;
using runtime::Seconds;

// A name with a typographic apostrophe and double quotes, so any quoting on the way to the Wi-Fi
// framework and the keychain must keep it intact.
const QString kHotspot = QStringLiteral("Bob’s \"iPhone\"");
// Quotes, backslashes, non-ASCII letters, characters outside the basic plane and a trailing space;
// the join must hand over exactly these characters.
const QString kPassword = QStringLiteral("it's \"quoted\" \\ back\\\\slash é 🔐 𝄞 ");

// The whole failover against the simulated machine: its Wi-Fi, networksetup, the keychain in a
// throwaway Secret Service; only time is in the test's hand.
class FailoverEndToEndTest : public testkit::SecretServiceSuite {
protected:
    void SetUp() override {
        // An empty error means the simulated machine was set up.
        ASSERT_EQ(m_machine.error(), "");
        m_paths.logs = m_home.path() + "/Logs";
        // The configured name is padded with spaces and a newline, yet the tests expect joins and
        // logs under kHotspot itself, so the padding must be dropped.
        m_config.hotspotSSID = "  " + kHotspot + " \n";
        // A known network that Wi-Fi is on at the start; the power-cycle test expects it to be
        // rejoined.
        ASSERT_EQ(sim({"network", "add", "Home"}), 0);
        ASSERT_EQ(sim({"wifi", "join", "Home"}), 0);
    }
    void TearDown() override {
        // Stops the failover and waits for its tasks to end, so none outlives the members they
        // use.
        if (m_failover) {
            m_failover->stop();
            testkit::pumpUntil([&] { return m_failover->tasksInFlightForTesting() == 0; });
        }
    }

    // Runs a simulator command with input on its standard input and returns its exit status.
    int sim(const QStringList& arguments, const QByteArray& input = {}) const {
        return m_machine.sim(arguments, nullptr, input);
    }
    void saveHotspotPassword(const QString& password) {
        // Keychain access runs on the queue's thread; finish waits for its result.
        const auto saved = testkit::finish(m_queue.run([password] {
            return KeychainStore().set(KeychainHotspotSecretStore::service(), kHotspot, password);
        }));
        ASSERT_TRUE(saved.has_value()) << saved.error().description().toStdString();
    }
    void build() {
        // Shell runs use m_clock, so networksetup's 5 s timeout elapses only when the test
        // advances the clock.
        NetworkFailover::System system{WiFiPathMonitoring::live(),
                                       &CoreWLANHotspotJoiner::currentNetworkName,
                                       liveShellRunner(m_clock)};
        // A tmux nudge that always succeeds, no phone alerts and no given interface, so the Wi-Fi
        // device is found through networksetup; the config is fetched through the lambda on each
        // call.
        m_failover = std::make_unique<NetworkFailover>(
            m_paths, std::make_shared<KeychainStore>(), m_queue,
            TmuxNudge([](QString, bool, runtime::CancellationToken)
                          -> QCoro::Task<TmuxNudge::RunResult> { co_return true; }),
            std::make_unique<CoreWLANHotspotJoiner>(),
            std::make_unique<CoreWLANWiFiKicker>(m_clock), m_notifier, nullptr, std::nullopt,
            m_clock,
            [this](QString device) {
                return NetworkFailover::preferredNetworks(device, liveShellRunner(m_clock));
            },
            [this] { return m_config; }, system);
    }
    void start() {
        build();
        bool started = false;
        // The coroutine is held in a local so it stays alive while the loop pumps; it sets started
        // once start has finished.
        auto starting = [](QCoro::Task<void> task, bool& done) -> QCoro::Task<void> {
            co_await task;
            done = true;
        }(m_failover->start(), started);
        ASSERT_TRUE(testkit::pumpUntil([&] { return started; }));
        ASSERT_TRUE(m_failover->isStarted());
        idle();
    }
    // Waits until the failover has nothing running.
    void idle() {
        ASSERT_TRUE(testkit::pumpUntil([&] { return m_failover->tasksInFlightForTesting() == 0; }));
    }
    void dropWiFi() {
        ASSERT_EQ(sim({"wifi", "drop"}), 0);
        // Waits until the failover has recorded the outage start, then until nothing runs.
        ASSERT_TRUE(
            testkit::pumpUntil([&] { return m_failover->machine().outageStart().has_value(); }));
        idle();
    }
    // Moves the clock to the next attempt and lets it run.
    void nextAttempt() {
        ASSERT_TRUE(m_failover->machine().nextAttemptAt());
        // Advances by exactly the time left to the planned attempt, then waits for the attempt to
        // begin before waiting for it to end, so idle cannot return before the attempt exists.
        m_clock.advance(*m_failover->machine().nextAttemptAt() - m_clock.now());
        ASSERT_TRUE(testkit::pumpUntil([&] { return m_failover->tasksInFlightForTesting() > 0; }));
        idle();
    }
    // The Wi-Fi framework's calls so far: "scan", "associate with password 0", "power off" ...
    QStringList wifiCalls() const {
        // Each log line is one JSON object; a missing log means no calls yet and gives an empty
        // list.
        QFile file(WiFiState::store(m_machine.root()).file("log.jsonl"));
        QStringList calls;
        if (!file.open(QIODevice::ReadOnly)) {
            return calls;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            QString text = call.value("call").toString();
            if (call.contains("password")) {
                text += call.value("password").toBool() ? " with password" : " without password";
            }
            if (call.contains("on")) {
                text += call.value("on").toBool() ? " on" : " off";
            }
            // Example: {"call":"associate","password":true,"result":0} becomes "associate with
            // password 0".
            calls << text + u' ' + QString::number(call.value("result").toInt());
        }
        return calls;
    }
    QStringList handoffs() const {
        QFile file(m_paths.logs + "/handoffs.log");
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
    WiFiState wifi() const { return WiFiState::read(m_machine.root()).value(); }

    // Declared first so it is constructed before, and destroyed after, everything that logs.
    testkit::LogCapture m_log;
    testkit::SimulatedMachine m_machine;
    QTemporaryDir m_home;
    runtime::ManualClock m_clock;
    KeychainQueue m_queue;
    Paths m_paths;
    Config m_config;
    testkit::RecordingNotifier m_notifier;
    // Declared last so it is destroyed first, before the queue, clock and notifier it was given.
    std::unique_ptr<NetworkFailover> m_failover;
};

TEST_F(FailoverEndToEndTest, JoinsTheHotspotInRangeWithItsPasswordUnchanged) {
    ASSERT_EQ(sim({"network", "add", kHotspot, "--password-stdin"}, kPassword.toUtf8()), 0);
    saveHotspotPassword(kPassword);
    start();
    EXPECT_TRUE(m_log.tagged().contains("info: network failover started (wifi en0)"));
    dropWiFi();
    nextAttempt();

    ASSERT_TRUE(testkit::pumpUntil([&] { return handoffs().size() == 1; }));
    EXPECT_EQ(wifi().current, kHotspot);
    // One scan and one association with the password, both succeeding; the 5 s gap is the time
    // from the drop to the join at the first attempt.
    EXPECT_EQ(wifiCalls(), (QStringList{"scan 0", "associate with password 0"}));
    EXPECT_TRUE(handoffs().front().endsWith(" gap=5s"));
    EXPECT_TRUE(
        m_log.tagged().contains("info: joining hotspot " + kHotspot + " on en0 (attempt 1)"));
    // A successful join posts no notification.
    EXPECT_TRUE(m_notifier.posted.empty());

    // The password is nowhere in the clear: not in the machine, the logs or the state.
    for (const QString& folder : {m_machine.root(), m_home.path()}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            // Compares without the trailing space, so a copy that lost it still counts as found.
            EXPECT_FALSE(file.readAll().contains(kPassword.toUtf8().trimmed()))
                << file.fileName().toStdString();
        }
    }
    for (const QString& message : m_log.tagged()) {
        EXPECT_FALSE(message.contains(kPassword.trimmed())) << message.toStdString();
    }
}

TEST_F(FailoverEndToEndTest, WithTheHotspotOutOfRangeAPowerCycleRejoinsAKnownNetwork) {
    // Out of range, the hotspot never shows up in a scan, so each attempt ends after scanning.
    ASSERT_EQ(sim({"network", "add", kHotspot, "--out-of-range", "--password-stdin"}, "hotspot-pw"),
              0);
    saveHotspotPassword("hotspot-pw");
    start();
    dropWiFi();
    for (int attempt = 0; attempt < 3; ++attempt) {
        nextAttempt();
    }
    EXPECT_EQ(wifiCalls(), (QStringList{"scan 0", "scan 0", "scan 0"}));
    EXPECT_EQ(handoffs().size(), 0);

    // The fourth attempt, 40 s in, fails too and turns Wi-Fi off for 2 s.
    m_clock.advance(*m_failover->machine().nextAttemptAt() - m_clock.now());
    ASSERT_TRUE(testkit::pumpUntil([&] { return wifiCalls().contains("power off 0"); }));
    EXPECT_FALSE(wifi().powered);
    // The one pending timer is the kicker's wait with Wi-Fi off; advancing by kOffTime turns it
    // back on.
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_clock.pendingCount() == 1; }));
    m_clock.advance(CoreWLANWiFiKicker::kOffTime);
    ASSERT_TRUE(testkit::pumpUntil([&] { return handoffs().size() == 1; }));
    EXPECT_EQ(wifi().current, "Home");
    // 40 s to the fourth attempt plus the 2 s off time gives the 42 s gap.
    EXPECT_TRUE(handoffs().front().endsWith(" gap=42s"));
    EXPECT_TRUE(m_log.tagged().contains(
        "info: network failover: turning Wi-Fi off and on so macOS rejoins a known network"));
    // One scan without the hotspot for each of the four attempts.
    EXPECT_EQ(m_log.tagged().filter("CoreWLAN scan found no network for hotspot").size(), 4);
}

TEST_F(FailoverEndToEndTest, ALockedKeychainFallsBackToThePasswordReadEarlierThisSession) {
    ASSERT_EQ(sim({"network", "add", kHotspot, "--password-stdin"}, kPassword.toUtf8()), 0);
    saveHotspotPassword(kPassword);
    start(); // reads the password once, ahead of any outage
    // The keychain is locked only after start has read the password, so the attempt must fall back
    // on that earlier read.
    ASSERT_TRUE(platform::security::KeychainState::update(
        m_machine.root(), [](auto& state) { state.keychains.front().locked = true; }));
    dropWiFi();
    nextAttempt();
    ASSERT_TRUE(testkit::pumpUntil([&] { return handoffs().size() == 1; }));
    EXPECT_EQ(wifi().current, kHotspot);
    EXPECT_EQ(m_log.tagged().filter("using the one read earlier in this session").size(), 1);
}

TEST_F(FailoverEndToEndTest, WithoutLocationTheNameComesFromNetworksetup) {
    // With location denied, the current name is asked of networksetup for en0.
    ASSERT_EQ(sim({"location", "set", "denied"}), 0);
    build();
    EXPECT_EQ(testkit::finish(m_failover->currentSSID()), "Home");
    EXPECT_EQ(m_machine.commands("/usr/sbin/networksetup").back().arguments,
              (QStringList{"-getairportnetwork", "en0"}));

    ASSERT_EQ(sim({"location", "set", "authorizedAlways"}), 0);
    const auto before = m_machine.commands("/usr/sbin/networksetup").size();
    EXPECT_EQ(testkit::finish(m_failover->currentSSID()), "Home");
    // Once location is authorized, the name comes without another networksetup run.
    EXPECT_EQ(m_machine.commands("/usr/sbin/networksetup").size(), before);
}

TEST_F(FailoverEndToEndTest, AHungNetworksetupTimesOutAfterFiveSeconds) {
    // Listing the hardware ports hangs, so only the shell timeout on m_clock lets start finish.
    m_machine.setFault("networksetup", R"({"args": ["-listallhardwareports"], "hang": true})");
    build();
    bool started = false;
    auto starting = [](QCoro::Task<void> task, bool& done) -> QCoro::Task<void> {
        co_await task;
        done = true;
    }(m_failover->start(), started);
    ASSERT_TRUE(
        testkit::pumpUntil([&] { return !m_machine.commands("/usr/sbin/networksetup").empty(); }));
    // Waits for the timeout's timer to exist before moving the clock.
    ASSERT_TRUE(testkit::pumpUntil([&] { return m_clock.pendingCount() > 0; }));
    m_clock.advance(Seconds(4.9));
    // Pumps for 50 ms to show that 4.9 s is not enough for start to finish.
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(started);
    // The last 0.1 s reaches exactly 5 s; start then finishes with the error logged and the
    // interface unresolved.
    m_clock.advance(Seconds(0.1));
    ASSERT_TRUE(testkit::pumpUntil([&] { return started; }));
    EXPECT_TRUE(m_log.tagged().contains(
        "error: listallhardwareports failed: " + m_machine.path("/usr/sbin/networksetup") +
        " did not finish within 5 s"));
    EXPECT_TRUE(m_log.tagged().contains("info: network failover started (wifi unresolved)"));
}

TEST_F(FailoverEndToEndTest, NoisyNetworksetupOutputIsReadLineByLine) {
    // Port listing with CRLF endings, line separators, a tab, a trailing space and a Device line
    // before any Wi-Fi port; the network query exits with 3 and pads the name with a bell, spaces
    // and a tab.
    m_machine.setFault("networksetup",
                       R"([{"args": ["-listallhardwareports"], "status": 0, "stdout":
             "warning: noise\r\nDevice: en9\r\n\u2028Hardware Port: Wi-Fi\u2028Device:\ten0 \r\n"},
            {"args": ["-getairportnetwork"], "status": 3, "stdout":
             "\u0007 Current Wi-Fi Network:  Caf\u00e9 \"Net\"\t\r\n", "stderr": "** noise"}])");
    ASSERT_EQ(sim({"location", "set", "denied"}), 0);
    build();
    // The name is still taken despite status 3, with its padding removed and inner quotes kept.
    EXPECT_EQ(testkit::finish(m_failover->currentSSID()), "Café \"Net\"");
    // en0 comes from the Device line after the Wi-Fi port, not from the earlier en9.
    EXPECT_EQ(m_failover->wifiInterface(), "en0");
}

} // namespace
} // namespace wyndlark
