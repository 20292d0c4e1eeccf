#include "support/SignedBundle.h"

#include "helperkit/HelperConstants.h"
#include "platform/BundleInfo.h"
#include "platform/CodeSignature.h"
#include "platform/PropertyListSerialization.h"
#include "platform/SoftwareUpdateController.h"
#include "wyndlark/BuildConfig.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <expected>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::testkit {

QString makeBundle(const QString& bundle, const QString& executable, const QString& identifier,
                   const QString& name) {
    const QString macos = bundle + QStringLiteral("/Contents/MacOS");
    if (!QDir().mkpath(macos)) {
        return QStringLiteral("could not create ") + macos;
    }
    // Removed first because QFile::copy does not overwrite an existing file, so rebuilding over an
    // old bundle would otherwise fail.
    QFile::remove(macos + u'/' + name);
    if (!QFile::copy(executable, macos + u'/' + name)) {
        return QStringLiteral("could not copy ") + executable;
    }
    // Owner read, write and execute plus others read and execute, group nothing: mode 0705, so the
    // executable is never group- or other-writable.
    QFile::setPermissions(macos + u'/' + name, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther);
    QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
    if (!info.open(QIODevice::WriteOnly)) {
        return QStringLiteral("could not write ") + info.fileName();
    }
    // Only CFBundleExecutable and CFBundleIdentifier are written; %1 takes `name` and %2 takes
    // `identifier`.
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
    // --force replaces any signature already present; --identifier is passed only when one is
    // given.
    QStringList arguments{QStringLiteral("--force"), QStringLiteral("--sign"), identity};
    if (!identifier.isEmpty()) {
        arguments << QStringLiteral("--identifier") << identifier;
    }
    arguments << path;
    QProcess process;
    // Both output streams are merged, so an error text carries whatever the tool printed to
    // either.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromUtf8(build::kToolsDir) +
                      QStringLiteral("/stand-ins/usr/bin/codesign"),
                  arguments);
    process.waitForFinished(30000);
    // A crash or any non-zero exit becomes an error text carrying the tool's merged output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("codesign failed: ") + QString::fromUtf8(process.readAll());
    }
    return {};
}

namespace {

// Writes the bundle's Info.plist; the bytes written, or why it could not be written.
std::expected<QByteArray, QString> writeInfo(const QString& bundle,
                                             const platform::PropertyListValue::Dictionary& info) {
    // A failed serialisation, a failed open and a short write all give the same error. The bytes
    // returned are exactly what was written, which nameExecutableByHand hashes into the seal.
    const auto xml =
        platform::PropertyListSerialization::xmlData(platform::PropertyListValue(info));
    QFile file(platform::BundleInfo::file(bundle));
    if (!xml || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(*xml) != xml->size()) {
        return std::unexpected(QStringLiteral("could not write ") + file.fileName());
    }
    return *xml;
}

} // namespace

QString configureForUpdates(const QString& bundle, const QString& version, const QString& build,
                            const QString& key, const QString& identity,
                            const QString& identifier) {
    // Edits the existing information rather than replacing it, so keys written earlier, such as
    // the executable and identifier, are kept; insert_or_assign overwrites any earlier value of
    // these four keys.
    auto info = platform::BundleInfo::read(bundle);
    if (!info) {
        return QStringLiteral("could not read the information of ") + bundle;
    }
    info->insert_or_assign(QStringLiteral("CFBundleShortVersionString"), version);
    info->insert_or_assign(QStringLiteral("CFBundleVersion"), build);
    info->insert_or_assign(QString::fromUtf8(platform::SoftwareUpdateController::kFeedURLKey),
                           QStringLiteral("https://updates.test.invalid/feed"));
    info->insert_or_assign(QString::fromUtf8(platform::SoftwareUpdateController::kPublicKeyKey),
                           key);
    const auto written = writeInfo(bundle, *info);
    if (!written) {
        return written.error();
    }
    // Signing after the write lets the new seal cover the edited Info.plist.
    return signCode(bundle, identity, identifier);
}

QString linkOut(const QString& bundle, const QString& inside, const QString& target) {
    const QString path = bundle + u'/' + inside;
    const QFileInfo existing(path);
    // QFileInfo::isDir follows links, so a link to a folder is removed as an entry; only a real
    // folder is removed recursively, and a link's target is never emptied.
    if (existing.isDir() && !existing.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
    // Creates the link's parent folder when `inside` names a path the bundle does not have yet.
    QDir().mkpath(existing.absolutePath());
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) !=
        0) {
        return QStringLiteral("could not link ") + path;
    }
    // Drops every seal entry for `inside` and anything below it. For inside "Contents/Resources",
    // that drops "Contents/Resources" and "Contents/Resources/a.txt" but not
    // "Contents/ResourcesX". The link is then recorded by the text it points to, prefixed
    // "symlink:".
    return editSeal(bundle, [&](platform::CodeSignature& signature) {
        const auto under = [&](const QString& key) {
            return key == inside || key.startsWith(inside + u'/');
        };
        std::erase_if(signature.files, [&](const auto& entry) { return under(entry.first); });
        std::erase_if(signature.modes, [&](const auto& entry) { return under(entry.first); });
        signature.files.emplace(inside, QStringLiteral("symlink:") + target);
    });
}

// Rewrites the manifest without running codesign. The file is closed after reading and reopened
// with Truncate, so a shorter manifest leaves no old bytes behind.
QString editSeal(const QString& bundle, const std::function<void(platform::CodeSignature&)>& edit) {
    QFile manifest(bundle + QStringLiteral("/Contents/_CodeSignature/CodeSignature.json"));
    if (!manifest.open(QIODevice::ReadOnly)) {
        return QStringLiteral("could not read ") + manifest.fileName();
    }
    auto signature = platform::CodeSignature::fromJson(manifest.readAll());
    manifest.close();
    if (!signature) {
        return manifest.fileName() + QStringLiteral(" is no signature");
    }
    edit(*signature);
    if (!manifest.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        manifest.write(signature->toJson()) < 0) {
        return QStringLiteral("could not write ") + manifest.fileName();
    }
    return {};
}

QString nameExecutableByHand(const QString& bundle, const QString& name) {
    auto info = platform::BundleInfo::read(bundle);
    if (!info) {
        return QStringLiteral("could not read the information of ") + bundle;
    }
    info->insert_or_assign(QStringLiteral("CFBundleExecutable"), name);
    const auto written = writeInfo(bundle, *info);
    if (!written) {
        return written.error();
    }
    // Lowercase hex SHA-256 of the exact bytes writeInfo put on disk, prefixed "sha256:", so the
    // seal's entry for Contents/Info.plist names the file as it now is.
    const QString digest =
        QStringLiteral("sha256:") +
        QString::fromLatin1(QCryptographicHash::hash(*written, QCryptographicHash::Sha256).toHex());
    return editSeal(bundle, [&](platform::CodeSignature& signature) {
        signature.files.insert_or_assign(QStringLiteral("Contents/Info.plist"), digest);
    });
}

QStringList writableByOthers(const QString& bundle) {
    // The bundle itself comes first, then every entry beneath it, hidden ones included, recursing
    // into subfolders.
    QStringList paths{bundle};
    QDirIterator entries(bundle,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        paths << entries.next();
    }
    QStringList writable;
    // Paths are reported relative to the bundle's parent, so each begins with the bundle's own
    // name: /tmp/x/App.app/Contents with base /tmp/x/ becomes App.app/Contents.
    const QString base = QFileInfo(bundle).absolutePath() + u'/';
    for (const QString& path : paths) {
        struct stat status {};
        // lstat reads links themselves, so links are skipped. Only the group- and other-write bits
        // decide, and the mode is printed without its type bits: st_mode 040775 prints as 775.
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
            !S_ISLNK(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            writable << QString(path).remove(0, base.size()) + u' ' +
                            QString::number(status.st_mode & 07777, 8);
        }
    }
    return writable;
}

QString developerIdentity(const QString& team) {
    return QStringLiteral("Developer ID Application: Test (") + team + u')';
}

// Signs the running test binary in place with the team's developer identity and the application's
// identifier.
QString signThisProcessAsApp() {
    return signCode(QCoreApplication::applicationFilePath(),
                    developerIdentity(HelperConstants::teamIdentifier()),
                    HelperConstants::appIdentifier());
}

} // namespace wyndlark::testkit
