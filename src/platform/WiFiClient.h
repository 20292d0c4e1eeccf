#pragma once

#include "platform/WiFiError.h"

#include <QString>
#include <expected>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// A network a scan found.
struct WiFiNetwork {
    QString ssid;
    friend bool operator==(const WiFiNetwork&, const WiFiNetwork&) = default;
};

// One Wi-Fi interface of the simulated machine, shaped like the system framework's: its network
// name, scanning, association and power, over the machine's Wi-Fi state (WiFiState). Calls block
// like the framework's: make them away from the main thread. While the state or the injected
// faults cannot be read, calls fail with the framework's unknown error, no network name is given
// and no interface is found. Any thread.
class WiFiInterface {
public:
    [[nodiscard]] const QString& name() const { return m_name; }

    // The network the interface is associated with; empty when it is on none, or when the
    // application has no Location authorization (the system hides network names then).
    [[nodiscard]] QString ssid() const;
    // The networks in range with exactly this name. Fails while powered off.
    [[nodiscard]] std::expected<std::vector<WiFiNetwork>, WiFiError>
    scanForNetworks(const QString& ssid) const;
    // Joins the network with the password; without one, only an open network or one the machine
    // has saved can be joined.
    [[nodiscard]] std::expected<void, WiFiError>
    associate(const WiFiNetwork& network, const std::optional<QString>& password) const;
    [[nodiscard]] std::expected<void, WiFiError> setPower(bool on) const;

private:
    friend class WiFiClient;
    WiFiInterface(QString root, QString name);

    QString m_root;
    QString m_name;
};

// The shared Wi-Fi client: the machine's interfaces by name.
class WiFiClient {
public:
    WiFiClient() = delete;

    // Absent when the machine has no Wi-Fi interface of that name. `root` is the platform root
    // (platform::root() by default).
    [[nodiscard]] static std::optional<WiFiInterface> interfaceWithName(const QString& name,
                                                                        const QString& root = {});
};

} // namespace wyndlark::platform
