#include "platform/sim/SimCommands.h"

#include "platform/MachineLayout.h"
#include "platform/PlatformRoot.h"

#include <QTextStream>
#include <functional>
#include <map>

namespace wyndlark::platform::sim {

QString usageText() {
    return QStringLiteral("usage: wyndlark-sim <command> [arguments]\n"
                          "  init      create the platform root (WYNDLARK_PLATFORM_ROOT)\n"
                          "  show      print the state of the simulated machine\n");
}

int run(const QString& command, const QStringList& args) {
    static const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("init"), init},
        {QStringLiteral("show"), show},
    };
    const auto found = commands.find(command);
    if (found == commands.end()) {
        QTextStream(stderr) << "wyndlark-sim: unknown command " << command << "\n" << usageText();
        return 64;
    }
    return found->second(args);
}

int init(const QStringList&) {
    const QString error = createLayout(root());
    if (!error.isEmpty()) {
        QTextStream(stderr) << "wyndlark-sim: " << error << "\n";
        return 1;
    }
    QTextStream(stdout) << "platform root: " << root() << "\n";
    return 0;
}

int show(const QStringList&) {
    QTextStream out(stdout);
    out << "platform root: " << root() << "\n";
    for (const auto& line : describeMachine(root())) {
        out << line << "\n";
    }
    return 0;
}

} // namespace wyndlark::platform::sim
