#include "platform/UpdateStaging.h"

#include "platform/StaticCode.h"
#include "runtime/posix/ReadFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <fcntl.h>

namespace wyndlark::platform {

namespace {

// No application archive comes near this.
constexpr qint64 kMaxArchive = 1024LL * 1024 * 1024;

// The staging folder goes away unless the stage is kept.
struct StagingFolder {
    QString path;
    bool keep = false;
    ~StagingFolder() {
        if (!keep) {
            QDir(path).removeRecursively();
        }
    }
};

std::expected<CodeSignature, QString> signatureOf(const QString& bundle) {
    const auto code = StaticCode::create(bundle);
    if (!code) {
        return std::unexpected(bundle + QStringLiteral(" is no code"));
    }
    auto signature = code->signature();
    if (!signature) {
        return std::unexpected(bundle + QStringLiteral(" is not signed"));
    }
    return std::move(*signature);
}

} // namespace

std::expected<UpdateStaging::Staged, QString> UpdateStaging::stage(const UpdateFeed& feed,
                                                                   const UpdateFeed::Item& item,
                                                                   const QString& runningBundle,
                                                                   const QByteArray& runningKey) {
    const QString archivePath = feed.archive(item);
    const auto faults = feed.faults();
    if (!faults) {
        return std::unexpected(faults.error());
    }
    if (faults->downloadFails) {
        return std::unexpected(QStringLiteral("the download of ") + item.archive +
                               QStringLiteral(" failed"));
    }
    const auto archive =
        runtime::posix::readFile(QFile::encodeName(archivePath), O_NOFOLLOW | O_NONBLOCK);
    if (!archive || archive->size() > kMaxArchive) {
        return std::unexpected(QStringLiteral("the download of ") + item.archive +
                               QStringLiteral(" failed"));
    }
    if (runningKey.isEmpty() || UpdateFeed::sign(*archive, runningKey) != item.signature) {
        return std::unexpected(QStringLiteral("the signature of ") + item.archive +
                               QStringLiteral(" does not match the application's key"));
    }
    const auto running = signatureOf(runningBundle);
    if (!running) {
        return std::unexpected(running.error());
    }

    StagingFolder folder{feed.folder() + QStringLiteral("/staged/") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces)};
    if (!QDir().mkpath(folder.path)) {
        return std::unexpected(QStringLiteral("could not create ") + folder.path);
    }
    // The archive is unpacked only after its signature held. Unpacked from the bytes checked,
    // not from the file again, which may have changed since.
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({QStringLiteral("-x"), QStringLiteral("--no-same-owner"), QStringLiteral("-C"),
                      folder.path, QStringLiteral("-f"), QStringLiteral("-")});
    tar.start();
    tar.write(*archive);
    tar.closeWriteChannel();
    if (!tar.waitForFinished(60000) || tar.exitStatus() != QProcess::NormalExit ||
        tar.exitCode() != 0) {
        tar.kill();
        tar.waitForFinished();
        return std::unexpected(item.archive + QStringLiteral(" could not be unpacked"));
    }
    const QStringList bundles =
        QDir(folder.path).entryList({QStringLiteral("*.app")}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (bundles.size() != 1) {
        return std::unexpected(item.archive + QStringLiteral(" does not hold one application"));
    }
    const QString bundle = folder.path + u'/' + bundles.front();
    const auto code = StaticCode::create(bundle);
    if (!code || code->checkValidity().status != 0) {
        return std::unexpected(QStringLiteral("the code signature of the update is not valid"));
    }
    const auto update = signatureOf(bundle);
    if (!update) {
        return std::unexpected(update.error());
    }
    if (update->identifier != running->identifier ||
        update->teamIdentifier != running->teamIdentifier) {
        return std::unexpected(QStringLiteral("the update is signed as ") + update->identifier +
                               QStringLiteral(" of team ") + update->teamIdentifier +
                               QStringLiteral(", not as the application"));
    }
    folder.keep = true;
    return Staged{bundle};
}

} // namespace wyndlark::platform
