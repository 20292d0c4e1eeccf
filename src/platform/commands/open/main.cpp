// The open stand-in: accepts exactly the command line the program runs,
//   open -b BUNDLE_ID [--args ARGUMENT...]
// and starts the installed application with those arguments after its command, unless an
// instance already runs. An identifier nothing is installed for gets the real tool's message.

#include "platform/commands/StandIn.h"
#include "platform/machine/WorkspaceApps.h"

#include <QJsonObject>

using wyndlark::platform::StandIn;
using wyndlark::platform::WorkspaceApps;

namespace {

int usage() {
    StandIn::err(QStringLiteral("Usage: open -b BUNDLE_ID [--args ARGUMENT...]\n"));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    StandIn command(QStringLiteral(WYNDLARK_STAND_IN_PATH), argc, argv);
    QJsonObject rule;
    if (const auto status = command.beginInMachine(rule)) {
        return *status;
    }
    const QStringList& args = command.arguments();
    if (args.size() < 2 || args.at(0) != u"-b" || (args.size() > 2 && args.at(2) != u"--args")) {
        return usage();
    }
    const QString& bundleId = args.at(1);
    const auto installed = WorkspaceApps::isInstalled(command.root(), bundleId);
    if (!installed) {
        StandIn::err(QStringLiteral("open: ") + installed.error() + u'\n');
        return 1;
    }
    if (!*installed) {
        StandIn::err(QStringLiteral("Unable to find application with bundle identifier ") +
                     bundleId + u'\n');
        return 1;
    }
    if (const auto launched = WorkspaceApps::launch(command.root(), bundleId, args.mid(3));
        !launched) {
        StandIn::err(QStringLiteral("open: ") + launched.error() + u'\n');
        return 1;
    }
    return 0;
}
