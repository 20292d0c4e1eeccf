// The networksetup stand-in: answers the three queries the program runs about Wi-Fi, in the real
// tool's layout, from the simulated machine's Wi-Fi state:
//   networksetup -listallhardwareports
//   networksetup -getairportnetwork DEVICE
//   networksetup -listpreferredwirelessnetworks DEVICE
// It changes nothing.

#include "platform/WiFiState.h"
#include "platform/commands/StandIn.h"

#include <QJsonObject>

using wyndlark::platform::StandIn;
using wyndlark::platform::WiFiState;

namespace {

// Any command line other than the three simulated ones exits with status 1.
int usage() {
    StandIn::err(
        QStringLiteral("networksetup: only -listallhardwareports, -getairportnetwork "
                       "DEVICE and -listpreferredwirelessnetworks DEVICE are simulated\n"));
    return 1;
}

// Both lines go to standard output, not standard error, and the exit status is 10.
int notWiFi(const QString& device) {
    StandIn::out(device + QStringLiteral(" is not a Wi-Fi interface.\n"));
    StandIn::out(QStringLiteral("** Error: Error obtaining wireless information.\n"));
    return 10;
}

int listAllHardwarePorts(const WiFiState& state) {
    // The listing opens with a blank line and ends each port's block with one. The VLAN header is
    // printed even when there are no ports.
    QString text = QStringLiteral("\n");
    for (const auto& port : state.ports) {
        text += QStringLiteral("Hardware Port: ") + port.name + u'\n';
        text += QStringLiteral("Device: ") + port.device + u'\n';
        text += QStringLiteral("Ethernet Address: ") + port.address + QStringLiteral("\n\n");
    }
    text += QStringLiteral("VLAN Configurations\n===================\n");
    StandIn::out(text);
    return 0;
}

int airportNetwork(const WiFiState& state, const QString& device) {
    // The device must equal the state's Wi-Fi device exactly; any other name, wired or unknown,
    // gets the not-Wi-Fi answer.
    if (state.wifiDevice() != device) {
        return notWiFi(device);
    }
    // Power is checked first, so a powered-off state that still records a current network reports
    // no association.
    if (!state.powered) {
        StandIn::out(QStringLiteral("You are not associated with an AirPort network.\n"
                                    "Wi-Fi power is currently off.\n"));
    } else if (!state.current) {
        StandIn::out(QStringLiteral("You are not associated with an AirPort network.\n"));
    } else {
        StandIn::out(QStringLiteral("Current Wi-Fi Network: ") + *state.current + u'\n');
    }
    return 0;
}

int preferredNetworks(const WiFiState& state, const QString& device) {
    if (state.wifiDevice() != device) {
        return notWiFi(device);
    }
    QString text = QStringLiteral("Preferred networks on ") + device + QStringLiteral(":\n");
    // Each preferred network is printed tab-indented, in stored order. An empty list prints only
    // the header line.
    for (const QString& ssid : state.preferred) {
        text += u'\t' + ssid + u'\n';
    }
    StandIn::out(text);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QStringList& args = command.arguments();
    // The state is read before the arguments are checked, so an unreadable state reports its error
    // even for a bad command line.
    const auto read = WiFiState::read(command.root());
    if (!read) {
        StandIn::err(QStringLiteral("networksetup: ") + read.error() + u'\n');
        return 1;
    }
    // The list query takes exactly one argument; any extra argument falls through to usage.
    if (args == QStringList{QStringLiteral("-listallhardwareports")}) {
        return listAllHardwarePorts(*read);
    }
    if (args.size() == 2 && args.at(0) == u"-getairportnetwork") {
        return airportNetwork(*read, args.at(1));
    }
    if (args.size() == 2 && args.at(0) == u"-listpreferredwirelessnetworks") {
        return preferredNetworks(*read, args.at(1));
    }
    return usage();
}
