/*
 * Turns how a command ends into a process exit status, writing any error message, prefixed with
 * the program's name, on standard error.
 */
#include "platform/sim/SimOutput.h"

#include "platform/sim/SimCommands.h"

#include <QTextStream>

namespace wyndlark::platform::sim {

int fail(const QString& message) {
    QTextStream(stderr) << "wyndlark-sim: " << message << "\n";
    return 1;
}

int outcome(const std::expected<void, QString>& result) {
    return result ? 0 : fail(result.error());
}

int usage() {
    QTextStream(stderr) << usageText();
    return 64;
}

} // namespace wyndlark::platform::sim
