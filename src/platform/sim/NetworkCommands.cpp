/*
 * Changes the simulated machine's Wi-Fi, wired link and Location state from wyndlark-sim's command
 * line, and describes that state for people. wifi, network add and known route Wi-Fi edits through
 * changeWiFi(). There, a change either edits the state passed by WiFiState::update() or returns a
 * refusal text, which fail() turns into the exit status. location edits LocationState through
 * outcome() in the same way. networkCommand() maps the four command words to these functions, and
 * describeNetwork() turns Wi-Fi, Location and wired state into summary lines.
 */
#include "platform/sim/NetworkCommands.h"

#include "platform/sim/SimOutput.h"

#include "platform/LocationState.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/PlatformRoot.h"
#include "platform/WiFiState.h"
#include "platform/keychain/AirPortPasswords.h"
#include "platform/machine/SimulatedNetwork.h"

#include <QFile>
#include <QTextStream>
#include <map>

namespace wyndlark::platform::sim {

namespace {

// The password a person pipes in; one line end after it is not part of it. It never appears on
// a command line.
std::optional<QString> passwordFromStdin() {
    QFile input;
    // Fails only when standard input cannot be opened; an empty input gives an empty password.
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = input.readAll();
    // One line end is removed: "pw\r\n" and "pw\n" both give "pw", while "pw\n\n" keeps one
    // newline as "pw\n".
    if (bytes.endsWith('\n')) {
        bytes.chop(1);
        if (bytes.endsWith('\r')) {
            bytes.chop(1);
        }
    }
    return QString::fromUtf8(bytes);
}

int changeWiFi(const std::function<std::optional<QString>(WiFiState&)>& change) {
    std::optional<QString> refused;
    // A refusal is returned to update() as false and reported through fail() with its own text,
    // ahead of whatever update() returned.
    const auto stored = WiFiState::update(root(), [&](WiFiState& state) {
        refused = change(state);
        return !refused.has_value();
    });
    if (refused) {
        return fail(*refused);
    }
    return outcome(stored);
}

// Options after the name, each at most once.
bool takeOptions(const QStringList& given, const QStringList& allowed, QStringList& taken) {
    // Order is free, but a repeated option such as "--expensive" twice, or an unlisted word, makes
    // the whole command a usage error.
    for (const QString& option : given) {
        if (!allowed.contains(option) || taken.contains(option)) {
            return false;
        }
        taken << option;
    }
    return true;
}

QString onOff(bool value) {
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

QString networkUsageText() {
    return QStringLiteral(
        "  wifi drop                   leave the Wi-Fi network (it stays in range)\n"
        "  wifi join NAME              join a network in range and remember it\n"
        "  wifi power on|off           power Wi-Fi; powered on, it joins a remembered network\n"
        "                              in range by itself\n"
        "  network add NAME [--out-of-range] [--password-stdin] [--expensive]\n"
        "                              put a Wi-Fi network around the machine, secured with the\n"
        "                              password read from standard input, metered or not\n"
        "  network wired up|down       plug or unplug the wired link\n"
        "  known add NAME [--password-stdin]\n"
        "                              remember a network, with the password the system saves\n"
        "  location set|answer STATUS  set the application's Location authorization, or what\n"
        "                              the user answers when asked (notDetermined, restricted,\n"
        "                              denied, authorizedAlways, authorizedWhenInUse)\n"
        "  location services on|off    turn Location Services on or off for the whole machine\n"
        "  fault wifi JSON|clear       make the Wi-Fi framework fail: {\"scan\": CODE,\n"
        "                              \"associate\": CODE, \"power\": CODE,\n"
        "                              \"missingInterface\": true}\n");
}

int wifi(const QStringList& args) {
    // drop must be the only word; it clears the current network without touching the networks in
    // range or the preferred list.
    if (args == QStringList{QStringLiteral("drop")}) {
        return changeWiFi([](WiFiState& state) -> std::optional<QString> {
            state.current.reset();
            return std::nullopt;
        });
    }
    if (args.size() == 2 && args.at(0) == u"join") {
        const QString name = args.at(1);
        return changeWiFi([&](WiFiState& state) -> std::optional<QString> {
            // Joining is refused when Wi-Fi is off or the name is unknown or out of range. On
            // success the network becomes current and is appended to the preferred list once.
            if (!state.powered) {
                return QStringLiteral("Wi-Fi is off");
            }
            const WiFiState::Network* network = state.network(name);
            if (!network || !network->inRange) {
                return QStringLiteral("no network ") + name + QStringLiteral(" in range");
            }
            state.current = name;
            if (!state.preferred.contains(name)) {
                state.preferred << name;
            }
            return std::nullopt;
        });
    }
    if (args.size() == 2 && args.at(0) == u"power" &&
        (args.at(1) == u"on" || args.at(1) == u"off")) {
        const bool on = args.at(1) == u"on";
        return changeWiFi([on](WiFiState& state) -> std::optional<QString> {
            state.setPower(on);
            return std::nullopt;
        });
    }
    return usage();
}

int network(const QStringList& args) {
    if (args.size() == 2 && args.at(0) == u"wired" &&
        (args.at(1) == u"up" || args.at(1) == u"down")) {
        // The wired link is set without touching WiFiState; a write failure names the network path
        // folder.
        return SimulatedNetwork::setWiredLink(root(), args.at(1) == u"up")
                   ? 0
                   : fail(QStringLiteral("could not write ") + NetworkPathMonitor::folder(root()));
    }
    QStringList options;
    if (args.size() < 2 || args.at(0) != u"add" || args.at(1).isEmpty() ||
        !takeOptions(args.mid(2),
                     {QStringLiteral("--out-of-range"), QStringLiteral("--password-stdin"),
                      QStringLiteral("--expensive")},
                     options)) {
        return usage();
    }
    WiFiState::Network added;
    added.ssid = args.at(1);
    // A network is in range and unmetered unless the options say otherwise.
    added.inRange = !options.contains(QStringLiteral("--out-of-range"));
    added.expensive = options.contains(QStringLiteral("--expensive"));
    if (options.contains(QStringLiteral("--password-stdin"))) {
        // The password is read before the state changes, so unreadable standard input adds
        // nothing.
        const auto password = passwordFromStdin();
        if (!password) {
            return fail(QStringLiteral("could not read the password from standard input"));
        }
        // The network keeps the value secretOf() derives, not the typed password.
        added.secret = WiFiState::secretOf(*password);
    }
    return changeWiFi([&](WiFiState& state) -> std::optional<QString> {
        state.putNetwork(added);
        return std::nullopt;
    });
}

int known(const QStringList& args) {
    QStringList options;
    if (args.size() < 2 || args.at(0) != u"add" || args.at(1).isEmpty() ||
        !takeOptions(args.mid(2), {QStringLiteral("--password-stdin")}, options)) {
        return usage();
    }
    const QString name = args.at(1);
    if (options.contains(QStringLiteral("--password-stdin"))) {
        const auto password = passwordFromStdin();
        if (!password) {
            return fail(QStringLiteral("could not read the password from standard input"));
        }
        // The password is saved before the name joins the preferred list, so if saving fails the
        // list stays unchanged.
        if (const auto saved = security::AirPortPasswords::save(root(), name, *password); !saved) {
            return fail(QStringLiteral("could not save the password: ") + saved.error());
        }
    }
    return changeWiFi([&](WiFiState& state) -> std::optional<QString> {
        if (!state.preferred.contains(name)) {
            state.preferred << name;
        }
        return std::nullopt;
    });
}

int location(const QStringList& args) {
    // services switches Location Services for the whole machine; set and answer both take a status
    // name that locationAuthorizationFromString() must know.
    if (args.size() == 2 && args.at(0) == u"services" &&
        (args.at(1) == u"on" || args.at(1) == u"off")) {
        const bool on = args.at(1) == u"on";
        return outcome(LocationState::update(
            root(), [on](LocationState& state) { state.servicesEnabled = on; }));
    }
    if (args.size() != 2 || (args.at(0) != u"set" && args.at(0) != u"answer")) {
        return usage();
    }
    const auto status = locationAuthorizationFromString(args.at(1));
    if (!status) {
        return usage();
    }
    // set stores the application's status itself and answer stores the reply given when the user
    // is asked; the same parsed status goes to either field.
    const bool setsStatus = args.at(0) == u"set";
    return outcome(LocationState::update(root(), [&](LocationState& state) {
        (setsStatus ? state.status : state.answer) = *status;
    }));
}

std::optional<std::function<int(const QStringList&)>> networkCommand(const QString& name) {
    // The map is built once, on the first call; an unknown name gives nullopt.
    static const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("wifi"), wifi},
        {QStringLiteral("network"), network},
        {QStringLiteral("known"), known},
        {QStringLiteral("location"), location},
    };
    const auto found = commands.find(name);
    if (found == commands.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::expected<QStringList, QString> describeNetwork(const QString& root) {
    // If any of the three reads fails, the whole description fails with that read's error text.
    const auto read = WiFiState::read(root);
    if (!read) {
        return std::unexpected(read.error());
    }
    const WiFiState& state = *read;
    const auto location = LocationState::read(root);
    if (!location) {
        return std::unexpected(location.error());
    }
    const auto wired = NetworkPathMonitor::isWiredUp(root);
    if (!wired) {
        return std::unexpected(wired.error());
    }
    QString wifiLine = QStringLiteral("wifi power ") + onOff(state.powered);
    // The current network is shown only while Wi-Fi is powered: "wifi power on, network none" when
    // powered but not joined, and just "wifi power off" otherwise.
    if (state.powered) {
        wifiLine += QStringLiteral(", network ") + state.current.value_or(QStringLiteral("none"));
    }
    QStringList networks;
    for (const auto& network : state.networks) {
        // Networks out of range get a suffix and are listed in the order state.networks holds
        // them.
        networks << network.ssid +
                        (network.inRange ? QString() : QStringLiteral(" (out of range)"));
    }
    return QStringList{
        wifiLine,
        QStringLiteral("wifi networks ") +
            (networks.isEmpty() ? QStringLiteral("none") : networks.join(QStringLiteral(", "))),
        QStringLiteral("wifi preferred ") + (state.preferred.isEmpty()
                                                 ? QStringLiteral("none")
                                                 : state.preferred.join(QStringLiteral(", "))),
        QStringLiteral("wired link ") + (*wired ? QStringLiteral("up") : QStringLiteral("down")),
        QStringLiteral("location ") + toString(location->status) + QStringLiteral(", requests ") +
            QString::number(location->requests),
        QStringLiteral("location services ") + onOff(location->servicesEnabled),
    };
}

} // namespace wyndlark::platform::sim
