/*
 * Tests the CoreWLAN hotspot joiner, the Wi-Fi power-cycling kicker and the reader of saved Wi-Fi
 * passwords, all against a simulated machine. The fixture sets the machine up through its sim
 * command, adding networks in range, faults and location authorization. After each action it reads
 * the simulated framework's call log and state from the machine's root, so the test checks exactly
 * which calls were made. The kicker runs on a manual clock so its wait can be stepped. The
 * password tests either fake the shell runner or run under a suite that starts a Secret Service
 * for the machine's security tool.
 */
#include "SecretServiceSuite.h"
#include "app/network/CoreWLANHotspotJoiner.h"
#include "app/network/CoreWLANWiFiKicker.h"
#include "app/network/KnownWiFiPassword.h"
#include "platform/WiFiState.h"
#include "runtime/ManualClock.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/SimulatedMachine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using platform::WiFiError;
using platform::WiFiState;

// The hotspot name has a curly apostrophe and double quotes, so the tests show it reaching the
// framework and the security tool unchanged.
const QString kHotspot = QStringLiteral("Bob’s \"iPhone\"");

class WiFiJoinerTest : public ::testing::Test {
protected:
    // A machine that failed to set up reports a non-empty error, and stopping here keeps later
    // failures from being misread.
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }

    // The Wi-Fi framework's calls so far, each as "call ssid password|on result".
    QStringList calls() const {
        // Each line of log.jsonl is one JSON object. Fields a call lacks are left out of the text,
        // so a power call reads "power off 0" and a scan reads "scan <ssid> 0". A missing file
        // gives an empty list, which the no-op kicker test relies on.
        QFile file(WiFiState::store(m_machine.root()).file(QStringLiteral("log.jsonl")));
        QStringList out;
        if (!file.open(QIODevice::ReadOnly)) {
            return out;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            QString text = call.value("call").toString();
            if (call.contains("ssid")) {
                text += u' ' + call.value("ssid").toString();
            }
            if (call.contains("password")) {
                text += call.value("password").toBool() ? " with password" : " without password";
            }
            if (call.contains("on")) {
                text += call.value("on").toBool() ? " on" : " off";
            }
            text += u' ' + QString::number(call.value("result").toInt());
            out << text;
        }
        return out;
    }
    // value() makes an unreadable state fail the test loudly instead of giving a default.
    WiFiState state() const { return WiFiState::read(m_machine.root()).value(); }

    testkit::SimulatedMachine m_machine;
};

TEST_F(WiFiJoinerTest, JoinsTheFirstNetworkFoundOrSaysWhyNot) {
    CoreWLANHotspotJoiner joiner;
    // The machine has no en7, so the joiner fails before logging any call.
    const auto missing = testkit::finish(joiner.join(kHotspot, "pw", "en7"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().description(), "CoreWLAN could not open Wi-Fi interface en7");

    // No network has been added yet, so the scan finds nothing and join gives false, not an error.
    EXPECT_EQ(testkit::finish(joiner.join(kHotspot, "pw", "en0")), false) << "out of range";
    // The password "right" is handed to the sim tool on standard input.
    ASSERT_EQ(m_machine.sim({"network", "add", kHotspot, "--password-stdin"}, nullptr, "right"), 0);
    ASSERT_EQ(m_machine.sim({"network", "add", "Open"}), 0);
    // Here the scan finds the hotspot but associating with the wrong password fails, and the error
    // carries the authentication-failed code.
    const auto wrong = testkit::finish(joiner.join(kHotspot, "wrong", "en0"));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(*wrong.error().as<WiFiError>(), WiFiError{WiFiError::kAuthenticationFailed});
    EXPECT_EQ(testkit::finish(joiner.join("Open", std::nullopt, "en0")), true);
    EXPECT_EQ(testkit::finish(joiner.join(kHotspot, "right", "en0")), true);
    EXPECT_EQ(state().current, kHotspot);
    // Each join scans first and associates only when the scan found the network. The out-of-range
    // join logged a lone scan, the open network was associated without a password, and the en7
    // join logged nothing. That makes seven entries.
    EXPECT_EQ(calls(), (QStringList{"scan " + kHotspot + " 0", "scan " + kHotspot + " 0",
                                    "associate " + kHotspot + " with password -3924", "scan Open 0",
                                    "associate Open without password 0", "scan " + kHotspot + " 0",
                                    "associate " + kHotspot + " with password 0"}));

    // The injected scan error keeps the framework's error domain and code in its description.
    ASSERT_EQ(m_machine.sim({"fault", "wifi", R"({"scan": -3905})"}), 0);
    const auto failed = testkit::finish(joiner.join(kHotspot, "right", "en0"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().description(),
              "The operation couldn’t be completed. (com.apple.coreWLAN.error error -3905.)");
}

TEST_F(WiFiJoinerTest, TheCurrentNetworkNameNeedsLocationAuthorization) {
    ASSERT_EQ(m_machine.sim({"network", "add", kHotspot}), 0);
    ASSERT_EQ(m_machine.sim({"wifi", "join", kHotspot}), 0);
    // Without location authorization the name reads empty even while joined. An unknown interface
    // also gives an empty name.
    EXPECT_EQ(CoreWLANHotspotJoiner::currentNetworkName("en0"), "");
    ASSERT_EQ(m_machine.sim({"location", "set", "authorizedAlways"}), 0);
    EXPECT_EQ(CoreWLANHotspotJoiner::currentNetworkName("en0"), kHotspot);
    EXPECT_EQ(CoreWLANHotspotJoiner::currentNetworkName("en9"), "");
}

TEST_F(WiFiJoinerTest, APowerCycleWaitsTwoSecondsAndACancelledOneStillTurnsWiFiBackOn) {
    ASSERT_EQ(m_machine.sim({"network", "add", "Home"}), 0);
    ASSERT_EQ(m_machine.sim({"wifi", "join", "Home"}), 0);
    // Dropping leaves Home saved but not joined, so the rejoin after power-on shows in the state.
    ASSERT_EQ(m_machine.sim({"wifi", "drop"}), 0);
    runtime::ManualClock clock;
    CoreWLANWiFiKicker kicker(clock);

    std::optional<WiFiKicking::Result> result;
    auto running = testkit::storeResult(kicker.kick("en0", {}), result);
    // Exactly one pending timer means the kicker has powered off and is inside its wait.
    ASSERT_TRUE(testkit::pumpUntil([&] { return clock.pendingCount() == 1; }));
    EXPECT_FALSE(state().powered);
    // 1.9 s falls short of the two-second wait, and 20 ms of pumping shows no early result. The
    // next 0.1 s completes the wait.
    clock.advance(runtime::Seconds(1.9));
    testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_FALSE(result);
    clock.advance(runtime::Seconds(0.1));
    ASSERT_TRUE(testkit::pumpUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->has_value());
    EXPECT_EQ(state().current, "Home") << "powered on, Wi-Fi rejoined the saved network";

    runtime::CancellationToken cancel;
    result.reset();
    auto cancelled = testkit::storeResult(kicker.kick("en0", cancel), result);
    ASSERT_TRUE(testkit::pumpUntil([&] { return clock.pendingCount() == 1; }));
    // Cancelling during the wait still turns power back on and ends with WiFiCycleCancelled. The
    // log shows both cycles as an off and an on.
    cancel.cancel();
    ASSERT_TRUE(testkit::pumpUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->has_value());
    EXPECT_TRUE(result->error().is<WiFiCycleCancelled>());
    EXPECT_TRUE(state().powered);
    EXPECT_EQ(calls(), (QStringList{"power off 0", "power on 0", "power off 0", "power on 0"}));

    // A refused power-off fails with the injected code and leaves no timer pending.
    ASSERT_EQ(m_machine.sim({"fault", "wifi", R"({"power": -3903})"}), 0);
    const auto refused = testkit::finish(kicker.kick("en0", {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(*refused.error().as<WiFiError>(), WiFiError{-3903});
    EXPECT_EQ(clock.pendingCount(), 0u) << "a refused power-off waits for nothing";
}

TEST_F(WiFiJoinerTest, TheKickerThatDoesNothingNeverTouchesWiFi) {
    NoWiFiKicker kicker;
    // The no-op kicker succeeds without writing a log file, so calls() finds nothing.
    EXPECT_TRUE(testkit::finish(kicker.kick("en0", {})).has_value());
    EXPECT_TRUE(calls().isEmpty());
}

TEST(KnownWiFiPasswordTest, ParsesTheToolsOutputKeepingSpaces) {
    // parse strips line breaks of any kind from both ends but keeps spaces and inner line feeds.
    // Output that is empty after stripping gives nullopt.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"secret\n", "secret"},     {"\n", std::nullopt},
        {"", std::nullopt},         {" pass word \r\n", " pass word "},
        {"\u2028pw\u2029\n", "pw"}, {"a\nb\n", "a\nb"},
    };
    for (const auto& [output, expected] : cases) {
        EXPECT_EQ(KnownWiFiPassword::parse(output), expected) << output.toStdString();
    }
}

TEST(KnownWiFiPasswordTest, ABlankNameRunsNothingAndAFailedRunGivesNone) {
    QList<QStringList> runs;
    std::optional<std::expected<ShellResult, CommandError>> answer;
    // The runner records the executable, the timeout in seconds and the arguments, then replays
    // answer. It must not run before answer is set, which the blank-name call below checks.
    const ShellRunner runner =
        [&](QString exe, QStringList args,
            runtime::Seconds timeout) -> QCoro::Task<std::expected<ShellResult, CommandError>> {
        runs << (QStringList{exe, QString::number(timeout.count())} + args);
        std::expected<ShellResult, CommandError> given = *answer;
        co_return given;
    };
    // The name is trimmed first, and a blank one returns nullopt without running anything.
    EXPECT_EQ(testkit::finish(KnownWiFiPassword::read(" \t\n ", runner)), std::nullopt);
    EXPECT_TRUE(runs.isEmpty());

    // Exit status 44 with a not-found message is what the real tool gives below for a missing
    // item. It reads as no password.
    answer = ShellResult{44, {}, "not found"};
    EXPECT_EQ(testkit::finish(KnownWiFiPassword::read(" Home \n", runner)), std::nullopt);
    ASSERT_EQ(runs.size(), 1);
    // The trimmed name becomes the account argument, and the command gets a 120-second timeout.
    EXPECT_EQ(runs.front(), (QStringList{"/usr/bin/security", "120", "find-generic-password", "-D",
                                         "AirPort network password", "-a", "Home", "-w"}));
    // A timed-out run gives no password. A successful one keeps the trailing space and loses only
    // the line feed.
    answer = std::unexpected(
        CommandError(ShellTimeoutError::timedOut("security", runtime::Seconds(120))));
    EXPECT_EQ(testkit::finish(KnownWiFiPassword::read("Home", runner)), std::nullopt);
    answer = ShellResult{0, "pw \n", {}};
    EXPECT_EQ(testkit::finish(KnownWiFiPassword::read("Home", runner)), "pw ");
}

class KnownWiFiPasswordMachineTest : public testkit::SecretServiceSuite {
protected:
    void SetUp() override { ASSERT_EQ(m_machine.error(), ""); }
    testkit::SimulatedMachine m_machine;
};

TEST_F(KnownWiFiPasswordMachineTest, ReadsWhatTheSystemSavedThroughTheSecurityTool) {
    // The password has leading and trailing spaces, quotes, a backslash and a character outside
    // the Basic Multilingual Plane, and it must come back unchanged.
    const QString password = QStringLiteral(" it's \"q\" \\ 𝄞 ");
    ASSERT_EQ(
        m_machine.sim({"known", "add", kHotspot, "--password-stdin"}, nullptr, password.toUtf8()),
        0);
    EXPECT_EQ(testkit::finish(KnownWiFiPassword::read(kHotspot)), password);
    EXPECT_EQ(testkit::finish(KnownWiFiPassword::read("Elsewhere")), std::nullopt);

    // Both reads are logged, and the first carries exactly the arguments the runner test expects.
    const auto runs = m_machine.commands("/usr/bin/security");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.front().arguments,
              (QStringList{"find-generic-password", "-D", "AirPort network password", "-a",
                           kHotspot, "-w"}));
    // Running the tool directly confirms its not-found behaviour: exit status 44 and this message
    // on standard error.
    QProcess direct;
    direct.start(
        m_machine.path("/usr/bin/security"),
        {"find-generic-password", "-D", "AirPort network password", "-a", "Elsewhere", "-w"});
    direct.waitForFinished(30000);
    EXPECT_EQ(direct.exitCode(), 44);
    EXPECT_EQ(direct.readAllStandardError(),
              "security: SecKeychainSearchCopyNext: The specified item could not be found in "
              "the keychain.\n");
}

} // namespace
} // namespace wyndlark
