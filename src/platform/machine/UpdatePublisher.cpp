/*
 * Builds a signed update from an existing signed application bundle and enters it in the update
 * feed under root. publish checks the source and copies it into a private work folder. It then
 * rewrites the version and build in the copy's Info property list and signs the copy again as the
 * original signer. Finally it packs the copy with tar, signs the archive bytes with the release
 * key and adds the item to the feed. The source bundle is only read; every change is made to the
 * copy, and the work folder is removed on every return.
 */
#include "platform/machine/UpdatePublisher.h"

#include "platform/BundleInfo.h"
#include "platform/PropertyListSerialization.h"
#include "platform/StaticCode.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

namespace wyndlark::platform {

namespace {

// Fails when the tool does not finish within 120000 ms (two minutes), crashes or exits non-zero.
// The error carries the command line and its trimmed standard error.
std::expected<void, QString> runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::unexpected(program + u' ' + arguments.join(u' ') + QStringLiteral(" failed: ") +
                               QString::fromUtf8(process.readAllStandardError()).trimmed());
    }
    return {};
}

// Removes its folder and everything in it when it goes out of scope, so every early return in
// publish also cleans up.
struct WorkFolder {
    QString path;
    ~WorkFolder() { QDir(path).removeRecursively(); }
};

} // namespace

std::expected<UpdateFeed::Item, QString> UpdatePublisher::publish(const QString& root,
                                                                  const Release& release) {
    const UpdateFeed feed(root);
    const QFileInfo source(release.bundle);
    const QString name = source.fileName();
    // Both a ".app" name and a readable Info property list are required.
    if (!name.endsWith(QStringLiteral(".app")) || !BundleInfo::read(release.bundle)) {
        return std::unexpected(release.bundle + QStringLiteral(" is not an application bundle"));
    }
    const auto original = StaticCode::create(release.bundle);
    const auto signature = original ? original->signature() : std::unexpected(0);
    // The first certificate of the chain names the signer used to sign the copy again, so an empty
    // chain counts as unsigned.
    if (!signature || signature->chain.empty()) {
        return std::unexpected(release.bundle + QStringLiteral(" is not signed"));
    }
    if (release.key.isEmpty()) {
        return std::unexpected(QStringLiteral("an update is signed with a key that is not empty"));
    }

    // A fresh UUID for each run keeps concurrent publishes from sharing a work folder.
    const WorkFolder work{feed.folder() + QStringLiteral("/work-") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces)};
    if (!QDir().mkpath(work.path) || !QDir().mkpath(feed.archivesFolder())) {
        return std::unexpected(QStringLiteral("could not create ") + work.path);
    }
    const QString copy = work.path + u'/' + name;
    // cp -a keeps the bundle's links, modes and times in the copy.
    if (auto copied =
            runTool(QStringLiteral("cp"), {QStringLiteral("-a"), source.absoluteFilePath(), copy});
        !copied) {
        return std::unexpected(copied.error());
    }
    auto info = *BundleInfo::read(copy);
    // insert_or_assign overwrites the values copied from the source. The copy is changed before it
    // is signed again, so the new signature covers the new version and build.
    info.insert_or_assign(QStringLiteral("CFBundleShortVersionString"), release.version);
    info.insert_or_assign(QStringLiteral("CFBundleVersion"), release.build);
    const auto xml = PropertyListSerialization::xmlData(PropertyListValue(info));
    if (!xml || !runtime::posix::replaceFile(BundleInfo::file(copy), *xml,
                                             runtime::posix::FileMode::standard)) {
        return std::unexpected(QStringLiteral("could not write ") + BundleInfo::file(copy));
    }
    const auto copyCode = StaticCode::create(copy);
    if (!copyCode) {
        return std::unexpected(copy + QStringLiteral(" is no code"));
    }
    if (auto signedAgain =
            copyCode->sign(signature->chain.front().commonName, signature->identifier, true);
        !signedAgain) {
        return std::unexpected(signedAgain.error());
    }

    // "Tool.app" with build "42" gives the archive name "Tool-42.tar", since chopped(4) drops
    // ".app". The signature is left empty until the archive exists.
    UpdateFeed::Item item{release.version,
                          release.build,
                          name.chopped(4) + u'-' + release.build + QStringLiteral(".tar"),
                          {}};
    const QString archive = feed.archive(item);
    // -C with the bare bundle name puts the bundle at the archive's top level rather than under
    // the work folder's path.
    if (auto packed =
            runTool(QStringLiteral("tar"), {QStringLiteral("-c"), QStringLiteral("-f"), archive,
                                            QStringLiteral("-C"), work.path, name});
        !packed) {
        return std::unexpected(packed.error());
    }
    const auto bytes = runtime::posix::readFile(QFile::encodeName(archive));
    if (!bytes) {
        return std::unexpected(QStringLiteral("could not read ") + archive);
    }
    // The signature is computed over the archive bytes as tar wrote them to disk, so it must come
    // after packing.
    item.signature = UpdateFeed::sign(*bytes, release.key);
    if (auto added = feed.add(item); !added) {
        return std::unexpected(added.error());
    }
    return item;
}

} // namespace wyndlark::platform
