/*
 * Creates the simulated machine's fixed folder tree under a root and reports when that root is
 * missing.
 */
#include "platform/MachineLayout.h"

#include <QDir>

namespace wyndlark::platform {

namespace {

const QStringList& layoutFolders() {
    static const QStringList folders = {
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
        QStringLiteral("/usr/sbin"),
        QStringLiteral("/var/run"),
        QStringLiteral("/var/db"),
        QStringLiteral("/etc/sudoers.d"),
        QStringLiteral("/Library/LaunchDaemons"),
        QStringLiteral("/sim"),
    };
    return folders;
}

} // namespace

QString createLayout(const QString& root) {
    for (const auto& folder : layoutFolders()) {
        // mkpath also succeeds for a folder that already exists, so a repeated init does no harm;
        // the first failure stops the loop and leaves earlier folders in place.
        if (!QDir().mkpath(root + folder)) {
            return QStringLiteral("could not create ") + root + folder;
        }
    }
    return {};
}

QStringList describeMachine(const QString& root) {
    QStringList lines;
    // An existing root yields an empty list.
    if (!QDir(root).exists()) {
        lines << QStringLiteral("(not initialised: run wyndlark-sim init)");
    }
    return lines;
}

} // namespace wyndlark::platform
