#pragma once

#include "platform/SimState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// The simulated machine's Wi-Fi hardware and the networks around it, in
// <root>/sim/wifi/wifi.json: the hardware ports, whether Wi-Fi is powered, the network it is
// associated with, the networks that exist (in range or not), the networks the machine has saved
// (preferred) and whether it joins them by itself. A secured network keeps only a salted digest of
// its password, never the password. Faults of the Wi-Fi framework are read from
// <root>/sim/faults/wifi.json (`wyndlark-sim fault wifi JSON`): {"scan": CODE, "associate": CODE,
// "power": CODE} make that call fail with the error code, {"missingInterface": true} hides the
// Wi-Fi interface from the framework (networksetup still lists the port). Every framework call is
// one JSON line of <root>/sim/wifi/log.jsonl, which says whether a password was given and never
// which. Any thread.
struct WiFiState {
    static constexpr const char* kConcern = "wifi";
    static constexpr const char* kDocument = "wifi.json";
    static constexpr const char* kPortName = "Wi-Fi";

    struct Port {
        QString name;
        QString device;
        QString address;
        friend bool operator==(const Port&, const Port&) = default;
    };
    struct Secret {
        QByteArray salt;
        QByteArray digest;
        friend bool operator==(const Secret&, const Secret&) = default;
    };
    struct Network {
        QString ssid;
        bool inRange = true;
        // Absent: an open network.
        std::optional<Secret> secret;
        // Marked as costly to use (a phone's hotspot, a metered plan): the path over it is
        // expensive.
        bool expensive = false;
        friend bool operator==(const Network&, const Network&) = default;
    };

    std::vector<Port> ports = {
        {QStringLiteral("Thunderbolt Bridge"), QStringLiteral("bridge0"), QStringLiteral("N/A")},
        {QString::fromLatin1(kPortName), QStringLiteral("en0"),
         QStringLiteral("a4:83:e7:5c:10:01")},
    };
    bool powered = true;
    std::optional<QString> current;
    std::vector<Network> networks;
    QStringList preferred;
    bool autoJoin = true;

    // The device of the Wi-Fi port, if the machine has one.
    [[nodiscard]] std::optional<QString> wifiDevice() const;
    [[nodiscard]] const Network* network(const QString& ssid) const;
    // Associated with a network.
    [[nodiscard]] bool isAssociated() const { return powered && current.has_value(); }

    // Adds the network or replaces the one of that name; a network that leaves range is left.
    void putNetwork(Network network);
    // Powering off leaves the network; powering on joins the first preferred network in range
    // when auto-join is on and no network is joined.
    void setPower(bool on);
    // The first preferred network in range becomes the current one; false when there is none.
    bool joinPreferredInRange();

    [[nodiscard]] static Secret secretOf(const QString& password);
    [[nodiscard]] static bool matches(const Secret& secret, const QString& password);

    [[nodiscard]] static SimState store(const QString& root);
    // The stored state; the defaults above when none is stored. Fails with a text for people when
    // it cannot be read.
    [[nodiscard]] static std::expected<WiFiState, QString> read(const QString& root);
    // Reads, changes and stores the state under the document's lock. `change` returns false to
    // leave the file as it is. Fails with a text for people when it could not be read or stored.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& root, const std::function<bool(WiFiState&)>& change);
};

} // namespace wyndlark::platform
