#pragma once

#include "support/SignedBundle.h"
#include "support/SimulatedMachine.h"
#include "wyndlark/BuildConfig.h"

#include <QDir>
#include <QProcess>
#include <QString>

namespace wyndlark::testkit {

// The key the feed's updates are signed with.
inline const QString kUpdateKey = QStringLiteral("publisher key");

// Makes `folder`/Wyndlark.app, a copy of the built application configured for updates as
// version 1.0.0 (1), and publishes it to the machine's feed as 1.0.1 (2); gives the copy's path,
// or an empty text with `error` set.
inline QString publishedUpdatableCopy(const SimulatedMachine& machine, const QString& folder,
                                      QString& error) {
    const QString app = folder + QStringLiteral("/Wyndlark.app");
    if (!QDir().mkpath(folder) ||
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), QString::fromUtf8(build::kBuildBundle), app}) !=
            0) {
        error = QStringLiteral("the application could not be copied to ") + app;
        return {};
    }
    // Without its debugging information the instrumented executable is a fraction of its size,
    // which every step of the update (archive, download, checks, swap) reads whole.
    if (QProcess::execute(QStringLiteral("strip"),
                          {QStringLiteral("--strip-debug"),
                           app + QStringLiteral("/Contents/MacOS/Wyndlark")}) != 0) {
        error = QStringLiteral("the copy could not be stripped");
        return {};
    }
    error = configureForUpdates(app, QStringLiteral("1.0.0"), QStringLiteral("1"), kUpdateKey,
                                developerIdentity(QString::fromUtf8(build::kTeamIdentifier)));
    if (!error.isEmpty()) {
        return {};
    }
    QString output;
    if (machine.sim({QStringLiteral("update"), QStringLiteral("publish"), QStringLiteral("--from"),
                     app, QStringLiteral("--version"), QStringLiteral("1.0.1"),
                     QStringLiteral("--build"), QStringLiteral("2"), QStringLiteral("--key"),
                     kUpdateKey},
                    &output) != 0) {
        error = QStringLiteral("the update was not published: ") + output;
        return {};
    }
    return app;
}

} // namespace wyndlark::testkit
