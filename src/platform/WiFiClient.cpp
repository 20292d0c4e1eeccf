/*
 * Simulates a Wi-Fi interface over a machine root. Each call first checks the injected faults in
 * sim/faults/wifi.json, then reads or updates WiFiState, and appends one log line with the call
 * and its result code. An injected fault for a call wins over anything the state would say and
 * leaves the state untouched. WiFiClient hands out an interface only when no missingInterface
 * fault is set and the state's Wi-Fi port names that device, and the interface keeps the resolved
 * root for all its later calls.
 */
#include "platform/WiFiClient.h"

#include "platform/LocationState.h"
#include "platform/PlatformRoot.h"
#include "platform/StateFile.h"
#include "platform/WiFiState.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace wyndlark::platform {

namespace {

std::expected<QJsonObject, QString> faults(const QString& root) {
    const auto stored = StateFile::readObject(root + QStringLiteral("/sim/faults/wifi.json"));
    if (!stored) {
        return std::unexpected(stored.error());
    }
    // A missing faults file means no faults, an empty object; only a file that cannot be read is
    // an error.
    return stored->value_or(QJsonObject());
}

std::optional<WiFiError> injected(const QString& root, const char* call) {
    const auto all = faults(root);
    if (!all) {
        // Faults that cannot be read fail every call with kUnknown instead of being ignored.
        return WiFiError{WiFiError::kUnknown};
    }
    const QJsonValue code = all->value(QLatin1String(call));
    // Only a number under the call's key injects a fault: {"scan": -3931} makes scan fail with
    // kPowerOff, while a string or true there injects nothing.
    if (!code.isDouble()) {
        return std::nullopt;
    }
    return WiFiError{static_cast<std::int64_t>(code.toDouble())};
}

// One line per call.
void record(const QString& root, QJsonObject entry, const std::optional<WiFiError>& failure) {
    // result is 0 on success and the error code otherwise, so the log shows each call's outcome.
    entry.insert(QStringLiteral("result"), failure ? static_cast<double>(failure->code) : 0.0);
    WiFiState::store(root).appendLine(QStringLiteral("log.jsonl"), entry);
}

} // namespace

WiFiInterface::WiFiInterface(QString root, QString name)
    : m_root(std::move(root))
    , m_name(std::move(name)) {}

QString WiFiInterface::ssid() const {
    const auto state = WiFiState::read(m_root);
    const auto location = LocationState::read(m_root);
    // Each of these conditions gives the empty name, so a caller cannot tell an application
    // without authorization from one on no network.
    if (!state || !state->isAssociated() || !location || !isAuthorized(location->status)) {
        return {};
    }
    return *state->current;
}

std::expected<std::vector<WiFiNetwork>, WiFiError>
WiFiInterface::scanForNetworks(const QString& ssid) const {
    const QJsonObject entry{{QStringLiteral("call"), QStringLiteral("scan")},
                            {QStringLiteral("interface"), m_name},
                            {QStringLiteral("ssid"), ssid}};
    // Failures are checked in order: injected fault, unreadable state, then power off. The first
    // one set is the one reported and logged.
    std::optional<WiFiError> failure = injected(m_root, "scan");
    const auto read = WiFiState::read(m_root);
    if (!failure && !read) {
        failure = WiFiError{WiFiError::kUnknown};
    }
    const WiFiState state = read.value_or(WiFiState{});
    if (!failure && !state.powered) {
        failure = WiFiError{WiFiError::kPowerOff};
    }
    // Logged before returning in both cases, so a failed scan is recorded too.
    record(m_root, entry, failure);
    if (failure) {
        return std::unexpected(*failure);
    }
    std::vector<WiFiNetwork> found;
    for (const auto& network : state.networks) {
        // An exact, case-sensitive match; out-of-range networks are left out even when the name
        // matches, and an empty result still counts as success.
        if (network.inRange && network.ssid == ssid) {
            found.push_back({network.ssid});
        }
    }
    return found;
}

std::expected<void, WiFiError>
WiFiInterface::associate(const WiFiNetwork& network, const std::optional<QString>& password) const {
    std::optional<WiFiError> failure = injected(m_root, "associate");
    if (!failure) {
        // The change returns false on any failure, so the state is not rewritten; only success
        // moves current to this network.
        const auto stored = WiFiState::update(m_root, [&](WiFiState& state) {
            const WiFiState::Network* target = state.network(network.ssid);
            if (!state.powered) {
                failure = WiFiError{WiFiError::kPowerOff};
            } else if (!target || !target->inRange) {
                failure = WiFiError{WiFiError::kNetworkNotFound};
            } else if (target->secret && !(password ? WiFiState::matches(*target->secret, *password)
                                                    : state.preferred.contains(network.ssid))) {
                // Reached for a secured network when the given password's salted digest does not
                // match, or when no password was given and the network is not preferred; a network
                // without a secret joins with or without a password.
                failure = WiFiError{WiFiError::kAuthenticationFailed};
            }
            if (failure) {
                return false;
            }
            state.current = network.ssid;
            return true;
        });
        // A failure set inside the change takes precedence; only a store that fails on its own
        // becomes kUnknown.
        if (!stored && !failure) {
            failure = WiFiError{WiFiError::kUnknown};
        }
    }
    // Only whether a password was given is logged, never the password itself.
    record(m_root,
           QJsonObject{{QStringLiteral("call"), QStringLiteral("associate")},
                       {QStringLiteral("interface"), m_name},
                       {QStringLiteral("ssid"), network.ssid},
                       {QStringLiteral("password"), password.has_value()}},
           failure);
    if (failure) {
        return std::unexpected(*failure);
    }
    return {};
}

std::expected<void, WiFiError> WiFiInterface::setPower(bool on) const {
    std::optional<WiFiError> failure = injected(m_root, "power");
    // The change always accepts, so only an injected fault or a failing store can fail the call;
    // turning off drops the association and turning on may auto-join.
    if (!failure && !WiFiState::update(m_root, [on](WiFiState& state) {
            state.setPower(on);
            return true;
        })) {
        failure = WiFiError{WiFiError::kUnknown};
    }
    record(m_root,
           QJsonObject{{QStringLiteral("call"), QStringLiteral("power")},
                       {QStringLiteral("interface"), m_name},
                       {QStringLiteral("on"), on}},
           failure);
    if (failure) {
        return std::unexpected(*failure);
    }
    return {};
}

std::optional<WiFiInterface> WiFiClient::interfaceWithName(const QString& name,
                                                           const QString& root) {
    // The empty root is resolved here and handed to the interface, so all its later calls use the
    // same machine.
    const QString machine = root.isEmpty() ? platform::root() : root;
    const auto injected = faults(machine);
    // A faults file that cannot be read hides the interface, just as the missingInterface fault
    // does.
    if (!injected || injected->value(QStringLiteral("missingInterface")).toBool()) {
        return std::nullopt;
    }
    const auto state = WiFiState::read(machine);
    // Also absent when the machine has no Wi-Fi port, since wifiDevice() is then empty and matches
    // no name.
    if (!state || state->wifiDevice() != name) {
        return std::nullopt;
    }
    return WiFiInterface(machine, name);
}

} // namespace wyndlark::platform
