#include "platform/sim/SimCommands.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

using namespace wyndlark::platform::sim;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's own path, leaving only the user's arguments.
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        QTextStream(stderr) << usageText();
        return 64;
    }
    // The first argument names the command; run() gets the remaining ones.
    const QString command = args.takeFirst();
    return run(command, args);
}
