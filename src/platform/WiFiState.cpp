/*
 * Holds the simulated machine's Wi-Fi state and converts it to and from one JSON document in the
 * SimState store. read decodes the document, or gives a default state when there is none. update
 * decodes, lets the caller change the state, and encodes it back only when the change accepts. The
 * mutators keep the association consistent with power and range. Passwords are kept only as a
 * random salt and the SHA-256 digest of salt and password.
 */
#include "platform/WiFiState.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>

namespace wyndlark::platform {

namespace {

// Salt first, then the password's UTF-8 bytes; matches relies on this same order to compare.
QByteArray digestOf(const QByteArray& salt, const QString& password) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(password.toUtf8());
    return hash.result();
}

QJsonObject encode(const WiFiState& state) {
    QJsonArray ports;
    for (const auto& port : state.ports) {
        ports.append(QJsonObject{{QStringLiteral("name"), port.name},
                                 {QStringLiteral("device"), port.device},
                                 {QStringLiteral("address"), port.address}});
    }
    QJsonArray networks;
    for (const auto& network : state.networks) {
        QJsonObject object{{QStringLiteral("ssid"), network.ssid},
                           {QStringLiteral("inRange"), network.inRange}};
        // expensive is written only when true, and decode reads its absence as false, so the round
        // trip keeps it.
        if (network.expensive) {
            object.insert(QStringLiteral("expensive"), true);
        }
        if (network.secret) {
            object.insert(QStringLiteral("salt"),
                          QString::fromLatin1(network.secret->salt.toHex()));
            object.insert(QStringLiteral("digest"),
                          QString::fromLatin1(network.secret->digest.toHex()));
        }
        networks.append(object);
    }
    // An absent association is stored as JSON null, which decode skips because it is not a string.
    return QJsonObject{
        {QStringLiteral("ports"), ports},
        {QStringLiteral("power"), state.powered},
        {QStringLiteral("current"), state.current ? QJsonValue(*state.current) : QJsonValue()},
        {QStringLiteral("networks"), networks},
        {QStringLiteral("preferred"), QJsonArray::fromStringList(state.preferred)},
        {QStringLiteral("autoJoin"), state.autoJoin},
    };
}

WiFiState decode(const QJsonObject& object) {
    WiFiState state;
    // A key that is missing or of the wrong type keeps the default-constructed value; for example,
    // a document without ports keeps the default ports, while ports that are present, even empty,
    // replace them.
    if (const QJsonValue ports = object.value(QStringLiteral("ports")); ports.isArray()) {
        state.ports.clear();
        for (const QJsonValue& value : ports.toArray()) {
            const QJsonObject port = value.toObject();
            state.ports.push_back({port.value(QStringLiteral("name")).toString(),
                                   port.value(QStringLiteral("device")).toString(),
                                   port.value(QStringLiteral("address")).toString()});
        }
    }
    state.powered = object.value(QStringLiteral("power")).toBool(state.powered);
    if (const QJsonValue current = object.value(QStringLiteral("current")); current.isString()) {
        state.current = current.toString();
    }
    for (const QJsonValue& value : object.value(QStringLiteral("networks")).toArray()) {
        const QJsonObject entry = value.toObject();
        WiFiState::Network network;
        network.ssid = entry.value(QStringLiteral("ssid")).toString();
        // A network entry without inRange counts as in range.
        network.inRange = entry.value(QStringLiteral("inRange")).toBool(true);
        network.expensive = entry.value(QStringLiteral("expensive")).toBool(false);
        // Only the presence of a digest marks a network as secured; a network without one is open.
        if (entry.contains(QStringLiteral("digest"))) {
            network.secret = WiFiState::Secret{
                QByteArray::fromHex(entry.value(QStringLiteral("salt")).toString().toLatin1()),
                QByteArray::fromHex(entry.value(QStringLiteral("digest")).toString().toLatin1())};
        }
        state.networks.push_back(network);
    }
    for (const QJsonValue& value : object.value(QStringLiteral("preferred")).toArray()) {
        state.preferred << value.toString();
    }
    state.autoJoin = object.value(QStringLiteral("autoJoin")).toBool(state.autoJoin);
    return state;
}

} // namespace

std::optional<QString> WiFiState::wifiDevice() const {
    for (const auto& port : ports) {
        if (port.name == QLatin1String(kPortName)) {
            return port.device;
        }
    }
    return std::nullopt;
}

const WiFiState::Network* WiFiState::network(const QString& ssid) const {
    const auto found = std::find_if(networks.begin(), networks.end(),
                                    [&](const Network& network) { return network.ssid == ssid; });
    return found == networks.end() ? nullptr : &*found;
}

void WiFiState::putNetwork(Network added) {
    // Replacing the current network with one out of range ends the association first, since
    // nothing can stay joined to it.
    if (current == added.ssid && !added.inRange) {
        current.reset();
    }
    // Matched by name, so this method replaces a network in place and never lists it twice.
    const auto found = std::find_if(networks.begin(), networks.end(), [&](const Network& network) {
        return network.ssid == added.ssid;
    });
    if (found == networks.end()) {
        networks.push_back(std::move(added));
    } else {
        *found = std::move(added);
    }
}

void WiFiState::setPower(bool on) {
    powered = on;
    if (!on) {
        current.reset();
    } else if (autoJoin && !current) {
        joinPreferredInRange();
    }
}

bool WiFiState::joinPreferredInRange() {
    // Preferred order wins: with preferred [A, B], A out of range and B in range, B is joined. If
    // none is in range, current stays empty and the method returns false.
    for (const QString& ssid : preferred) {
        if (const Network* known = network(ssid); known && known->inRange) {
            current = ssid;
            return true;
        }
    }
    return false;
}

WiFiState::Secret WiFiState::secretOf(const QString& password) {
    // A fresh 16-byte salt from the system generator each time, so one password stored twice gives
    // two different digests.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return Secret{salt, digestOf(salt, password)};
}

bool WiFiState::matches(const Secret& secret, const QString& password) {
    return digestOf(secret.salt, password) == secret.digest;
}

SimState WiFiState::store(const QString& root) {
    return SimState(QString::fromLatin1(kConcern), root);
}

std::expected<WiFiState, QString> WiFiState::read(const QString& root) {
    const auto object = store(root).read(QString::fromLatin1(kDocument));
    if (!object) {
        return std::unexpected(object.error());
    }
    // No document yet means the default state; only a failed read is an error.
    return *object ? decode(**object) : WiFiState{};
}

std::expected<void, QString> WiFiState::update(const QString& root,
                                               const std::function<bool(WiFiState&)>& change) {
    return store(root).update(QString::fromLatin1(kDocument), [&](QJsonObject& document) {
        // On any accepted change, encode replaces the whole document, so keys that encode does not
        // write are dropped; a refused change is not encoded back.
        WiFiState state = decode(document);
        if (!change(state)) {
            return false;
        }
        document = encode(state);
        return true;
    });
}

} // namespace wyndlark::platform
