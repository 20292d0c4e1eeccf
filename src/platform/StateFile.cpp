/*
 * Reads and rewrites the state files of the simulated machine. Every read goes through `read`,
 * which asks `runtime::posix::readRegularFile` for at most `limit` bytes and turns only a missing
 * file into an empty optional. `readLines` and `readObject` parse what `read` returns, and
 * `update` chains lock, `readObject`, the caller's change and `replaceFile`.
 */
#include "platform/StateFile.h"

#include "runtime/posix/ReadFile.h"
#include "runtime/posix/ReplaceFile.h"
#include "runtime/posix/UniqueFd.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <fcntl.h>
#include <sys/file.h>

namespace wyndlark::platform {

std::expected<std::optional<QByteArray>, QString> StateFile::read(const QString& path,
                                                                  qint64 limit) {
    auto bytes = runtime::posix::readRegularFile(path, limit);
    if (!bytes) {
        // Only a missing file counts as absent; any other failure, such as a FIFO or a file over
        // the limit, comes back as its description.
        if (bytes.error().isMissing()) {
            return std::optional<QByteArray>();
        }
        return std::unexpected(bytes.error().description());
    }
    return std::optional<QByteArray>(std::move(*bytes));
}

std::expected<std::vector<QJsonObject>, QString> StateFile::readLines(const QString& path) {
    const auto bytes = read(path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    std::vector<QJsonObject> lines;
    // A missing file reads as no bytes, so the split yields one empty line, which does not parse
    // and adds nothing. The empty piece after a trailing newline is passed over the same way, as
    // is any unparsable or non-object line.
    for (const QByteArray& line : bytes->value_or(QByteArray()).split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject()) {
            lines.push_back(document.object());
        }
    }
    return lines;
}

bool StateFile::appendLine(const QString& path, const QJsonObject& entry) {
    // True only when appendToFile returns zero; the newline keeps the next appended entry on a
    // line of its own.
    return runtime::posix::appendToFile(path, QJsonDocument(entry).toJson(QJsonDocument::Compact) +
                                                  '\n') == 0;
}

std::expected<std::optional<QJsonObject>, QString> StateFile::readObject(const QString& path) {
    const auto bytes = read(path);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!*bytes) {
        return std::optional<QJsonObject>();
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(**bytes, &error);
    // The message names the file, the parser's reason and the byte offset, so a truncated document
    // can be found.
    if (error.error != QJsonParseError::NoError) {
        return std::unexpected(QStringLiteral("could not parse ") + path + QStringLiteral(": ") +
                               error.errorString() + QStringLiteral(" at offset ") +
                               QString::number(error.offset));
    }
    if (!document.isObject()) {
        return std::unexpected(path + QStringLiteral(" does not hold a JSON object"));
    }
    return std::optional<QJsonObject>(document.object());
}

std::expected<void, QString> StateFile::update(const QString& path, const QString& lockPath,
                                               mode_t lockMode,
                                               const std::function<bool(QJsonObject&)>& change) {
    const QByteArray lockName = QFile::encodeName(lockPath);
    // Held until the descriptor goes, after the new document is in place.
    const UniqueFd lock(::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, lockMode));
    // Failing to open the lock file and failing to take the lock give the same error, and nothing
    // is read.
    if (!lock.isValid() || ::flock(lock.get(), LOCK_EX) != 0) {
        return std::unexpected(QStringLiteral("could not lock ") + path);
    }
    const auto stored = readObject(path);
    // Returning here means `change` never sees defaults standing in for a file that could not be
    // read, so that file is not overwritten.
    if (!stored) {
        return std::unexpected(stored.error());
    }
    QJsonObject document = stored->value_or(QJsonObject());
    // A false return from `change` is a success that writes nothing.
    if (!change(document)) {
        return {};
    }
    const auto replaced = runtime::posix::replaceFile(path, QJsonDocument(document).toJson(),
                                                      runtime::posix::FileMode::standard);
    if (!replaced) {
        return std::unexpected(replaced.error().description());
    }
    return {};
}

} // namespace wyndlark::platform
