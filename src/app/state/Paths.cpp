/*
 * Resolves the application's four locations, either under the home folder's Library or directly
 * under WYNDLARK_HOME. It also creates the directories that must exist before state or logs are
 * written.
 */
#include "app/state/Paths.h"

#include "app/state/OwnerOnly.h"
#include "runtime/posix/HomeFolder.h"

#include <QDir>

namespace wyndlark {

using runtime::posix::joinPath;

Paths Paths::standard() {
    const QString home = runtime::posix::homeFolder();
    const QString library = joinPath(home, QStringLiteral("Library"));
    return Paths{
        .appSupport = joinPath(library, QStringLiteral("Application Support/Wyndlark")),
        .logs = joinPath(library, QStringLiteral("Logs/Wyndlark")),
        .launchAgents = joinPath(library, QStringLiteral("LaunchAgents")),
        .appBundle = joinPath(home, QStringLiteral("Applications/Wyndlark.app")),
    };
}

Paths Paths::fromEnvironment(const QProcessEnvironment& environment) {
    const QString value = environment.value(QStringLiteral("WYNDLARK_HOME"));
    // An unset variable and one set to an empty string both fall back to the standard locations.
    if (value.isEmpty()) {
        return standard();
    }
    // cleanPath drops a trailing slash so that components join with exactly one.
    const QString home = QDir::cleanPath(QDir::current().absoluteFilePath(value));
    // appSupport is the folder itself, not a subfolder. For example, WYNDLARK_HOME=w/ with /tmp as
    // the current directory gives appSupport /tmp/w and logs /tmp/w/Logs.
    return Paths{
        .appSupport = home,
        .logs = joinPath(home, QStringLiteral("Logs")),
        .launchAgents = joinPath(home, QStringLiteral("LaunchAgents")),
        .appBundle = joinPath(home, QStringLiteral("Wyndlark.app")),
    };
}

std::expected<void, OwnerOnlyError> Paths::createDirectories() const {
    // appSupport is handled before logs. A creation failure returns at once, while a narrowing
    // problem is only reported, once per path.
    for (const QString& directory : {appSupport, logs}) {
        auto created = OwnerOnly::createDirectory(directory);
        if (!created) {
            return std::unexpected(created.error());
        }
        if (created->has_value()) {
            OwnerOnly::reportOnce(**created);
        }
    }
    // launchAgents is made with 0777 less the umask and is never narrowed, unlike the two
    // owner-only folders.
    return OwnerOnly::makePath(launchAgents, 0777);
}

} // namespace wyndlark
