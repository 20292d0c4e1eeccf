#include "platform/UpdateStaging.h"

#include "platform/CodeSigningStatus.h"
#include "platform/StaticCode.h"
#include "platform/UpdateLeftovers.h"
#include "runtime/posix/ClearPermissions.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/RemoveTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <fcntl.h>
#include <sys/stat.h>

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
            runtime::posix::removeTree(path);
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

// " (<what tar said>)" of the first error tar gave (such as a member that would leave the folder),
// without tar's name and its warnings; empty when it gave none.
QString tarComplaint(const QByteArray& errors) {
    for (const QString& line : QString::fromUtf8(errors).split(u'\n', Qt::SkipEmptyParts)) {
        const QString said = line.section(QStringLiteral(": "), 1).trimmed();
        if (!said.isEmpty() && !said.startsWith(QStringLiteral("Removing leading")) &&
            !said.startsWith(QStringLiteral("Exiting with failure status"))) {
            return QStringLiteral(" (") + said + u')';
        }
    }
    return {};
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
    // Whoever reads the line learns which update was turned away and why.
    const auto refused = [&](const QString& why) {
        return std::unexpected(item.version + QStringLiteral(" refused: ") + why);
    };
    if (runningKey.isEmpty() || UpdateFeed::sign(*archive, runningKey) != item.signature) {
        return refused(QStringLiteral("the signature of ") + item.archive +
                       QStringLiteral(" does not match the application's key"));
    }
    const auto running = signatureOf(runningBundle);
    if (!running) {
        return std::unexpected(running.error());
    }

    StagingFolder folder{feed.folder() + QStringLiteral("/staged/") +
                         UpdateLeftovers::stagingName()};
    // Only this user reaches what is unpacked before its modes are narrowed below.
    if (!QDir().mkpath(QFileInfo(folder.path).absolutePath()) ||
        ::mkdir(QFile::encodeName(folder.path).constData(), 0700) != 0) {
        return std::unexpected(QStringLiteral("could not create ") + folder.path);
    }
    // The archive is unpacked only after its signature held. Unpacked from the bytes checked,
    // not from the file again, which may have changed since. The modes are kept as the archive
    // holds them, without the umask: the read and execute bits are sealed and must come as they
    // were signed (a umask of 077 would fail every update), and a set-user-ID bit must reach the
    // check that refuses it, where tar would drop it silently.
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({QStringLiteral("-x"), QStringLiteral("--no-same-owner"),
                      QStringLiteral("--same-permissions"), QStringLiteral("-C"), folder.path,
                      QStringLiteral("-f"), QStringLiteral("-")});
    tar.start();
    tar.write(*archive);
    tar.closeWriteChannel();
    if (!tar.waitForFinished(60000) || tar.exitStatus() != QProcess::NormalExit ||
        tar.exitCode() != 0) {
        tar.kill();
        tar.waitForFinished();
        return refused(item.archive + QStringLiteral(" could not be unpacked") +
                       tarComplaint(tar.readAllStandardError()));
    }
    // Write access for others is never kept, whatever the archive or the umask says: they could
    // change the application's code before its next launch. Folder modes are not sealed, and a
    // sealed file that comes writable by others no longer matches its seal.
    runtime::posix::clearPermissions(folder.path, S_IWGRP | S_IWOTH);
    const QStringList bundles =
        QDir(folder.path)
            .entryList({QStringLiteral("*.app")},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (bundles.size() != 1) {
        return refused(item.archive + QStringLiteral(" does not hold one application"));
    }
    const QString bundle = folder.path + u'/' + bundles.front();
    // A link there would stand for a folder anywhere on the machine, which no one checked and
    // which can change after this check: it would be installed as a link.
    if (const QFileInfo top(bundle); top.isSymLink() || !top.isDir()) {
        return refused(bundles.front() + QStringLiteral(" in ") + item.archive +
                       (top.isSymLink() ? QStringLiteral(" is a link, not a folder")
                                        : QStringLiteral(" is not a folder")));
    }
    const auto code = StaticCode::create(bundle);
    const std::int32_t status = code ? code->checkValidity().status : code.error();
    if (status != CodeSigningStatus::ok) {
        return refused(QStringLiteral("its code signature is not valid (") +
                       CodeSigningStatus::message(status).value_or(QStringLiteral("OSStatus ") +
                                                                   QString::number(status)) +
                       u')');
    }
    const auto update = signatureOf(bundle);
    if (!update) {
        return refused(update.error());
    }
    if (update->identifier != running->identifier ||
        update->teamIdentifier != running->teamIdentifier) {
        return refused(QStringLiteral("it is signed as ") + update->identifier +
                       QStringLiteral(" of team ") + update->teamIdentifier +
                       QStringLiteral(", not as the application"));
    }
    folder.keep = true;
    return Staged{bundle};
}

} // namespace wyndlark::platform
