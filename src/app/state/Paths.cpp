#include "app/state/Paths.h"

#include "app/state/OwnerOnly.h"

#include <QDir>

namespace wyndlark {

namespace {

QString join(const QString& directory, const QString& component) {
    return directory + QLatin1Char('/') + component;
}

} // namespace

Paths Paths::standard() {
    const QString library = join(QDir::homePath(), QStringLiteral("Library"));
    return Paths{
        .appSupport = join(library, QStringLiteral("Application Support/Wyndlark")),
        .logs = join(library, QStringLiteral("Logs/Wyndlark")),
        .launchAgents = join(library, QStringLiteral("LaunchAgents")),
        .appBundle = join(QDir::homePath(), QStringLiteral("Applications/Wyndlark.app")),
    };
}

Paths Paths::fromEnvironment(const QProcessEnvironment& environment) {
    const QString value = environment.value(QStringLiteral("WYNDLARK_HOME"));
    if (value.isEmpty()) {
        return standard();
    }
    // cleanPath drops a trailing slash so that components join with exactly one.
    const QString home = QDir::cleanPath(QDir::current().absoluteFilePath(value));
    return Paths{
        .appSupport = home,
        .logs = join(home, QStringLiteral("Logs")),
        .launchAgents = join(home, QStringLiteral("LaunchAgents")),
        .appBundle = join(home, QStringLiteral("Wyndlark.app")),
    };
}

std::expected<void, OwnerOnlyError> Paths::createDirectories() const {
    for (const QString& directory : {appSupport, logs}) {
        auto created = OwnerOnly::createDirectory(directory);
        if (!created) {
            return std::unexpected(created.error());
        }
        if (created->has_value()) {
            OwnerOnly::reportOnce(**created);
        }
    }
    return OwnerOnly::makePath(launchAgents, 0777);
}

} // namespace wyndlark
