/*
 * Tests the text parsers that pull out three things from command output: the Wi-Fi device, the
 * saved network list and the current network name. It also tests the rule that decides whether a
 * hotspot password report still applies. Each test is a table of inputs and expected results, run
 * through one static function. The input is printed on failure so the failing row can be found.
 * The rows pin down line-break handling, which whitespace is trimmed, the case sensitivity of
 * markers, and which match wins when several appear.
 */
#include "app/network/HardwarePortsParser.h"
#include "app/network/HotspotPasswordReport.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using Parser = HardwarePortsParser;

TEST(HardwarePortsParserTest, FindsTheDeviceOfTheFirstWiFiPort) {
    // A non-Wi-Fi port comes before the Wi-Fi one, so the parser has to move past the first block.
    // The rows below reuse this text with CRLF, U+2028 and U+0085 line breaks, and each still
    // gives en0.
    const QString real = "\nHardware Port: Thunderbolt Bridge\nDevice: bridge0\nEthernet Address: "
                         "N/A\n\nHardware Port: Wi-Fi\nDevice: en0\nEthernet Address: "
                         "a4:83:e7:5c:10:01\n\nVLAN Configurations\n===================\n";
    // Port names match case-sensitively: "AirPort" and "USB WI-FI Adapter" pass, while "airport"
    // and "AirPorts" fail. A Device line before any port is ignored. An empty Device line gives
    // way to the next Device in the same block. A blank device followed by a different port gives
    // nothing. The first Wi-Fi port wins over a later one.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {real, "en0"},
        {QString(real).replace("\n", "\r\n"), "en0"},
        {QString(real).replace("\n", QChar(0x2028)), "en0"},
        {QString(real).replace("\n", QChar(0x85)), "en0"},
        {"Hardware Port: AirPort\nDevice: en1\n", "en1"},
        {"Hardware Port: USB WI-FI Adapter\nDevice: en7\n", "en7"},
        {"Hardware Port: airport\nDevice: en1\n", std::nullopt},
        {"Hardware Port: AirPorts\nDevice: en1\n", std::nullopt},
        {"Device: en9\nHardware Port: Wi-Fi\nDevice: en0\n", "en0"},
        {"Hardware Port: Wi-Fi\nDevice:\nDevice: en3\n", "en3"},
        {"Hardware Port: Wi-Fi\nDevice: \t\nHardware Port: Ethernet\nDevice: en1\n", std::nullopt},
        {"Hardware Port: Wi-Fi\nDevice: en0\nHardware Port: Wi-Fi 2\nDevice: en5\n", "en0"},
        {"  \tHardware Port:\tWi-Fi  \n\t Device:  en0 \t\n", "en0"},
        // Only spaces and tabs are trimmed.
        {"Hardware Port: Wi-Fi\nDevice: en0\u00a0\n", "en0\u00a0"},
        {"Hardware Port: Ethernet\nDevice: en1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, device] : cases) {
        // Streaming the input text into the failure message identifies which row failed.
        EXPECT_EQ(Parser::wifiInterface(text), device) << text.toStdString();
    }
}

TEST(HardwarePortsParserTest, ReadsTheSavedNetworksOnlyUnderTheirHeader) {
    // Only lines under the exact, case-sensitive header count. A header with nothing under it
    // gives an empty list, but error output or a lowercase header gives nullopt, so a caller can
    // tell "none saved" from "not read". Blank and whitespace-only lines are dropped and names are
    // trimmed.
    const std::pair<QString, std::optional<QStringList>> cases[] = {
        {"Preferred networks on en0:\n\tHome\n\tBob’s \"iPhone\"\n",
         QStringList{"Home", "Bob’s \"iPhone\""}},
        {"Preferred networks on en0:\n", QStringList{}},
        {"Preferred networks on en0:", QStringList{}},
        {"Preferred networks on en0:\n\n\t \n\t Home  \n", QStringList{"Home"}},
        // Line feeds end lines; other breaks stay in the name.
        {"Preferred networks on en0:\r\n\tHome\r\n", QStringList{"Home\r"}},
        {"Preferred networks on en0:\n\tA\u2028B\n", QStringList{"A\u2028B"}},
        {"\nPreferred networks on en0:\n\tHome\n", QStringList{"Home"}},
        {"en5 is not a Wi-Fi interface.\n** Error: Error obtaining wireless information.\n",
         std::nullopt},
        {"preferred networks on en0:\n\tHome\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, networks] : cases) {
        EXPECT_EQ(Parser::preferredNetworks(text), networks) << text.toStdString();
    }
}

TEST(HardwarePortsParserTest, ReadsTheCurrentNetworkAfterItsMarker) {
    // The marker is case-sensitive and needs no space after its colon. The name is trimmed of
    // spaces, tabs and CR but keeps inner double spaces. A name that is empty after trimming gives
    // nullopt, as does the not-associated message.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"Current Wi-Fi Network: Home\n", "Home"},
        {"Current Wi-Fi Network: My  Net \t\r\n", "My  Net"},
        {"noise\nCurrent Wi-Fi Network:Bob’s \"iPhone\"", "Bob’s \"iPhone\""},
        {"Current Wi-Fi Network:   \n", std::nullopt},
        {"You are not associated with an AirPort network.\n", std::nullopt},
        {"current wi-fi network: Home\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, network] : cases) {
        EXPECT_EQ(Parser::currentNetwork(text), network) << text.toStdString();
    }
}

TEST(HotspotPasswordReportTest, StandsOnlyWhileTheChangeLeftTheConfiguredEntryAlone) {
    const HotspotPasswordReport forA{"A", HotspotPasswordProblem::Missing{}};
    const HotspotPasswordReport forB{"B", HotspotPasswordProblem::Unreadable{}};
    // Each row is report, change, configured entry and the expected result. A report for A stands
    // while the configured entry, trimmed (" A\n" counts as A), is A and the change names A in
    // neither of its two fields. The report for B fails because the configured entry is A.
    const std::tuple<HotspotPasswordReport, HotspotPasswordChange, QString, bool> cases[] = {
        {forA, {"B", std::nullopt}, " A\n", true}, {forA, {"B", "C"}, "A", true},
        {forA, {"A", std::nullopt}, "A", false},   {forA, {"B", "A"}, "A", false},
        {forB, {"C", std::nullopt}, "A", false},
    };
    for (const auto& [report, change, configured, stands] : cases) {
        EXPECT_EQ(report.stands(change, configured), stands)
            << report.ssid.toStdString() << " " << change.ssid.toStdString();
    }
}

} // namespace
} // namespace wyndlark
