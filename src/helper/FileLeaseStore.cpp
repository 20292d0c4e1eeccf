/*
 * Persists one lease as a compact JSON object at a fixed path, with one store per process through
 * standard(). load() tells apart no file, an unreadable or malformed file, and a held lease.
 * save() with a lease creates any missing folders and replaces the file with owner-only mode;
 * save() without a lease removes the file. Errors come back as messages that name the step, the
 * path and the errno text.
 */
#include "helper/FileLeaseStore.h"

#include "platform/PlatformRoot.h"
#include "runtime/posix/ErrnoText.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark::helper {

namespace {

// Builds messages such as "could not remove <path>: <errno text>".
LeaseStoreError failure(const QString& what, const QString& path, int error) {
    return {what + u' ' + path + QStringLiteral(": ") + runtime::posix::errnoText(error)};
}

// lstat does not follow a final symlink, so a dangling link at the path still counts as present.
bool exists(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// Creates the missing folders of `folder` one by one with mode 0700; folders that exist are taken
// as they are.
std::expected<void, LeaseStoreError> makeFolders(const QString& folder) {
    // Folders are created from the root down: /var/db/wyndlark tries /var, then /var/db, then
    // /var/db/wyndlark, and stops at the first failure other than EEXIST.
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(failure(QStringLiteral("could not create"), current, errno));
        }
    }
    return {};
}

QByteArray encode(const Lease& lease) {
    const QJsonObject object{
        {QStringLiteral("sleepDisabled"), lease.sleepDisabled},
        {QStringLiteral("lowPower"), lease.lowPower},
        {QStringLiteral("deadline"), runtime::secondsSince1970(lease.deadline)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

FileLeaseStore& FileLeaseStore::standard() {
    // A function-local static, built on first use.
    static FileLeaseStore store(platform::path(QStringLiteral("/var/db/wyndlark/lease.json")));
    return store;
}

LeaseRecord FileLeaseStore::load() {
    const QByteArray native = QFile::encodeName(m_path);
    if (!exists(native)) {
        return LeaseRecord::None{};
    }
    // Through the reader that takes regular files alone: a FIFO at the path would otherwise hold
    // the daemon in the open before it listens.
    const auto bytes = runtime::posix::readFile(native);
    if (!bytes) {
        return LeaseRecord::Unreadable{};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    // A parse error, or a top-level value that is not an object, counts as unreadable.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return LeaseRecord::Unreadable{};
    }
    const QJsonObject object = document.object();
    const QJsonValue sleep = object.value(QStringLiteral("sleepDisabled"));
    const QJsonValue lowPower = object.value(QStringLiteral("lowPower"));
    const QJsonValue deadline = object.value(QStringLiteral("deadline"));
    // All three keys must be present with the right JSON types; a missing key yields an undefined
    // value and fails here.
    if (!sleep.isBool() || !lowPower.isBool() || !deadline.isDouble()) {
        return LeaseRecord::Unreadable{};
    }
    return LeaseRecord::Held{
        Lease{sleep.toBool(), lowPower.toBool(), runtime::wallTime(deadline.toDouble())}};
}

std::expected<void, LeaseStoreError> FileLeaseStore::save(const std::optional<Lease>& lease) {
    const QByteArray native = QFile::encodeName(m_path);
    if (!lease) {
        // Clearing is idempotent: a missing path, or one that vanishes before unlink (ENOENT), is
        // not an error.
        if (!exists(native) || ::unlink(native.constData()) == 0 || errno == ENOENT) {
            return {};
        }
        return std::unexpected(failure(QStringLiteral("could not remove"), m_path, errno));
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    // The folders must exist before the replace step can create its file in them.
    if (auto made = makeFolders(folder); !made) {
        return made;
    }
    const auto replaced =
        runtime::posix::replaceFile(m_path, encode(*lease), runtime::posix::FileMode::ownerOnly);
    if (!replaced) {
        const auto& error = replaced.error();
        // A create failure names the folder, since the new file is made there; write and rename
        // failures name the lease path.
        switch (error.step) {
        case runtime::posix::ReplaceFileError::Step::create:
            return std::unexpected(
                failure(QStringLiteral("could not create a file in"), folder, error.errorNumber));
        case runtime::posix::ReplaceFileError::Step::write:
            return std::unexpected(
                failure(QStringLiteral("could not write"), m_path, error.errorNumber));
        case runtime::posix::ReplaceFileError::Step::rename:
            // A rename failure drops through to the generic "could not replace" message below.
            break;
        }
        return std::unexpected(
            failure(QStringLiteral("could not replace"), m_path, error.errorNumber));
    }
    return {};
}

} // namespace wyndlark::helper
