/*
 * Maps system paths onto the folder that holds the simulated machine, and maps an installed
 * executable back to that folder.
 */
#include "platform/PlatformRoot.h"

#include "wyndlark/BuildConfig.h"

#include <QDir>

namespace wyndlark::platform {

QString root() {
    const QString fromEnvironment = qEnvironmentVariable("WYNDLARK_PLATFORM_ROOT");
    const QString chosen = fromEnvironment.isEmpty()
                               ? QString::fromUtf8(build::kDefaultPlatformRoot)
                               : fromEnvironment;
    // Relative roots are resolved against the working directory and cleaned, so callers get one
    // absolute spelling.
    return QDir::cleanPath(QDir(chosen).absolutePath());
}

QString path(const QString& systemPath) {
    return QDir::cleanPath(root() + u'/' + systemPath);
}

QString rootOfInstalled(const QString& executable, const QString& systemPath) {
    const QString cleanExecutable = QDir::cleanPath(executable);
    const QString suffix = QDir::cleanPath(systemPath);
    if (!suffix.startsWith(u'/') || !cleanExecutable.endsWith(suffix)) {
        return {};
    }
    // For "/tmp/m/usr/bin/pmset" and "/usr/bin/pmset", the last 14 characters are cut, leaving
    // "/tmp/m".
    return cleanExecutable.left(cleanExecutable.size() - suffix.size());
}

} // namespace wyndlark::platform
