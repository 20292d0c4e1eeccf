// The security stand-in: answers exactly the one query the program runs, for the password the
// machine saved for a Wi-Fi network,
//   security find-generic-password -D "AirPort network password" -a SSID -w
// printing the password and a line end, or the real tool's not-found message with status 44. The
// password comes from the machine's keychain in the Secret Service; it is never logged.

#include "platform/commands/StandIn.h"
#include "platform/keychain/AirPortPasswords.h"

#include <QJsonObject>

using wyndlark::platform::StandIn;
using wyndlark::platform::security::AirPortPasswords;

namespace {

constexpr int kItemNotFound = 44;

int usage() {
    StandIn::err(QStringLiteral("security: only find-generic-password -D \"AirPort network "
                                "password\" -a SSID -w is simulated\n"));
    return 2;
}

int notFound() {
    StandIn::err(QStringLiteral("security: SecKeychainSearchCopyNext: The specified item could "
                                "not be found in the keychain.\n"));
    return kItemNotFound;
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QStringList& args = command.arguments();
    if (args.size() != 6 || args.at(0) != u"find-generic-password" || args.at(1) != u"-D" ||
        args.at(3) != u"-a" || args.at(5) != u"-w") {
        return usage();
    }
    if (args.at(2) != QLatin1String(AirPortPasswords::kDescription)) {
        return notFound();
    }
    const auto found = AirPortPasswords::lookup(command.root(), args.at(4));
    if (!found) {
        StandIn::err(QStringLiteral("security: SecKeychainSearchCopyNext: ") + found.error() +
                     u'\n');
        return 1;
    }
    if (!*found) {
        return notFound();
    }
    StandIn::out(**found + u'\n');
    return 0;
}
