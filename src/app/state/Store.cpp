/*
 * Implements the file side of the state store on POSIX calls. writeBytes and readBytes sit under
 * the templated write and read. writeBytes makes the owner-only directory, hands the atomic
 * replace to replaceFile and maps each failing step to a StoreError. readBytes checks the file
 * type before and after opening, and a missing file reads as absent. loadState and loadSession
 * recast decoding failures with the file's path, and moveAsideUnreadable picks a free stamped name
 * and moves without overwriting.
 */
#include "app/state/Store.h"

#include "app/state/OwnerOnly.h"
#include "runtime/Text.h"
#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {

namespace {

// Owner read and write only; it is applied to an existing file before that file is read.
constexpr std::uint16_t kFileMode = 0600;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

StoreError fileSystemError(const char* action, const QString& path, int errorNumber) {
    return StoreError(StoreError::FileSystem{QString::fromLatin1(action), path, errorNumber});
}

// Whether anything at all, a dangling link included, has this name. A name that cannot be
// examined counts as free: the move then reports why.
bool nameTaken(const QString& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling link still takes the name where stat would report
    // it missing.
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// A move that never replaces what is already at the destination.
int moveWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    // With RENAME_NOREPLACE the call refuses with EEXIST instead of overwriting, and that errno
    // goes back to the caller like any other failure.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    // Only EINVAL and ENOSYS, meaning the flag or the call is unsupported, fall through to a plain
    // rename.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // File systems without the no-replace flag: the name was found free just before.
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

} // namespace

QString Store::location(const QString& fileName) const {
    return QDir(m_paths.appSupport).filePath(fileName);
}

std::expected<void, StoreError> Store::writeBytes(const QByteArray& bytes,
                                                  const QString& path) const {
    // On success the result may carry a problem; it is reported once and does not stop the write.
    const auto created = OwnerOnly::createDirectory(QFileInfo(path).absolutePath());
    if (!created) {
        return std::unexpected(StoreError(created.error()));
    }
    if (*created) {
        OwnerOnly::reportOnce(**created);
    }

    const auto replaced =
        runtime::posix::replaceFile(path, bytes, runtime::posix::FileMode::ownerOnly);
    if (!replaced) {
        const auto& failure = replaced.error();
        // Create and write failures name the temporary file as an OwnerOnlyError; a rename failure
        // leaves the switch and becomes Rename.
        switch (failure.step) {
        case runtime::posix::ReplaceFileError::Step::create:
            return std::unexpected(
                StoreError(OwnerOnlyError::open(failure.temporary, failure.errorNumber)));
        case runtime::posix::ReplaceFileError::Step::write:
            return std::unexpected(
                StoreError(OwnerOnlyError::write(failure.temporary, failure.errorNumber)));
        case runtime::posix::ReplaceFileError::Step::rename:
            break;
        }
        return std::unexpected(
            StoreError(StoreError::Rename{failure.temporary, path, failure.errorNumber}));
    }
    return {};
}

std::expected<std::optional<QByteArray>, StoreError> Store::readBytes(const QString& path) const {
    const QByteArray name = encoded(path);
    struct stat info {};
    // stat follows links, so a link to a regular file is accepted and a link to a directory is
    // refused without being opened.
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return std::unexpected(StoreError(StoreError::NotRegularFile{path}));
        }
    } else if (errno == ENOENT || errno == ENOTDIR) {
        // Nothing there, or a symbolic link that points nowhere.
        return std::optional<QByteArray>{};
    }
    // Any other failure of the query is left for the open or the read to report.

    if (const auto problem = OwnerOnly::tighten(path, kFileMode)) {
        // A failure to tighten the mode is reported once and does not stop the read.
        OwnerOnly::reportOnce(*problem);
    }

    // A FIFO swapped in after the check above cannot hang the open either: the type is checked
    // again on what was actually opened.
    const auto fd = runtime::posix::openRegularFile(path);
    if (!fd) {
        const auto& failure = fd.error();
        // A file removed between the stat and the open still reads as absent.
        if (failure.isMissing()) {
            return std::optional<QByteArray>{};
        }
        if (failure.step == runtime::posix::ReadFileError::Step::type) {
            return std::unexpected(StoreError(StoreError::NotRegularFile{path}));
        }
        return std::unexpected(fileSystemError("read", path, failure.errorNumber));
    }
    auto contents = runtime::posix::readToEnd(fd->get());
    if (!contents) {
        return std::unexpected(fileSystemError("read", path, contents.error()));
    }
    return std::optional<QByteArray>(std::move(*contents));
}

std::expected<std::optional<RuntimeState>, StoreError> Store::loadState() const {
    const QString path = location(QString::fromLatin1(stateFileName));
    auto state = read<RuntimeState>(path);
    if (!state) {
        // Only decoding failures become Corrupt; file-system and NotRegularFile errors, and
        // success, pass through unchanged.
        if (const auto* decoding = state.error().as<DecodingError>()) {
            return std::unexpected(StoreError(StoreError::Corrupt{path, brief(*decoding)}));
        }
    }
    return state;
}

std::expected<std::optional<Session>, StoreError> Store::loadSession() const {
    const QString path = location(QString::fromLatin1(sessionFileName));
    auto session = read<Session>(path);
    if (!session) {
        // The same mapping as loadState, but to Unreadable, whose text does not say that the file
        // was left in place.
        if (const auto* decoding = session.error().as<DecodingError>()) {
            return std::unexpected(StoreError(StoreError::Unreadable{path, brief(*decoding)}));
        }
    }
    return session;
}

std::expected<QString, StoreError> Store::moveAsideUnreadable(const QString& fileName,
                                                              runtime::WallTime now) const {
    const QString unreadable = location(fileName);
    const QString base = fileName + QStringLiteral(".unreadable-") + stamp(now);
    QString candidate = location(base);
    // The counter always extends the base name: …Z, …Z-1, …Z-2.
    for (int counter = 1; nameTaken(candidate); ++counter) {
        candidate = location(base + QLatin1Char('-') + QString::number(counter));
    }
    if (const int error = moveWithoutReplacing(unreadable, candidate); error != 0) {
        return std::unexpected(fileSystemError("move", unreadable, error));
    }
    return candidate;
}

std::expected<void, StoreError> Store::remove(const QString& path) const {
    // ENOENT counts as success, so removing twice succeeds; unlink removes a symbolic link itself
    // and not its target.
    if (::unlink(encoded(path).constData()) != 0 && errno != ENOENT) {
        return std::unexpected(fileSystemError("remove", path, errno));
    }
    return {};
}

std::optional<runtime::WallTime> Store::parseDate(const QString& text) {
    return text::parseIso8601(text);
}

QString Store::brief(const DecodingError& error) {
    // A type mismatch at path components frozenProcesses and pid reads "frozenProcesses.pid:
    // expected " followed by the type; at the root the prefix is empty.
    const QString path = error.codingPath().join(QLatin1Char('.'));
    const QString prefix = path.isEmpty() ? QString() : path + QStringLiteral(": ");
    switch (error.kind()) {
    case DecodingError::Kind::typeMismatch:
        return prefix + QStringLiteral("expected ") + error.expectedType();
    case DecodingError::Kind::valueNotFound:
        return prefix + QStringLiteral("missing ") + error.expectedType();
    case DecodingError::Kind::keyNotFound:
        return prefix + QStringLiteral("missing key ") + error.key();
    case DecodingError::Kind::dataCorrupted:
        break;
    }
    // dataCorrupted puts the decoder's own description after the prefix.
    return prefix + error.debugDescription();
}

QString Store::stamp(runtime::WallTime time) {
    // Fractions are floored, not rounded: 12.9 seconds stamps as second 12, and times before 1970
    // also round down.
    const auto seconds = static_cast<qint64>(std::floor(runtime::secondsSince1970(time)));
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

} // namespace wyndlark
