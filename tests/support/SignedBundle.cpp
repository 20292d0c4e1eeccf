#include "support/SignedBundle.h"

#include "helperkit/HelperConstants.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace wyndlark::testkit {

QString makeBundle(const QString& bundle, const QString& executable, const QString& identifier,
                   const QString& name) {
    const QString macos = bundle + QStringLiteral("/Contents/MacOS");
    if (!QDir().mkpath(macos)) {
        return QStringLiteral("could not create ") + macos;
    }
    QFile::remove(macos + u'/' + name);
    if (!QFile::copy(executable, macos + u'/' + name)) {
        return QStringLiteral("could not copy ") + executable;
    }
    QFile::setPermissions(macos + u'/' + name, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther);
    QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info.open(QIODevice::WriteOnly)) {
        return QStringLiteral("could not write ") + info.fileName();
    }
    info.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<plist version=\"1.0\">\n<dict>\n"
                              "\t<key>CFBundleExecutable</key>\n\t<string>%1</string>\n"
                              "\t<key>CFBundleIdentifier</key>\n\t<string>%2</string>\n"
                              "</dict>\n</plist>\n")
                   .arg(name, identifier)
                   .toUtf8());
    return {};
}

QString signCode(const QString& path, const QString& identity, const QString& identifier) {
    QStringList arguments{QStringLiteral("--force"), QStringLiteral("--sign"), identity};
    if (!identifier.isEmpty()) {
        arguments << QStringLiteral("--identifier") << identifier;
    }
    arguments << path;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromUtf8(build::kToolsDir) +
                      QStringLiteral("/stand-ins/usr/bin/codesign"),
                  arguments);
    process.waitForFinished(30000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("codesign failed: ") + QString::fromUtf8(process.readAll());
    }
    return {};
}

QString developerIdentity(const QString& team) {
    return QStringLiteral("Developer ID Application: Test (") + team + u')';
}

QString signThisProcessAsApp() {
    return signCode(QCoreApplication::applicationFilePath(),
                    developerIdentity(HelperConstants::teamIdentifier()),
                    HelperConstants::appIdentifier());
}

} // namespace wyndlark::testkit
