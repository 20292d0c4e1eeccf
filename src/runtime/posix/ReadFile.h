#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <expected>
#include <limits>

namespace wyndlark::runtime::posix {

// Opens `path` for reading, close-on-exec and with `extraFlags` (O_NOFOLLOW, O_NONBLOCK ...),
// retrying an open that a signal interrupted. Fails with the error number of the open.
[[nodiscard]] std::expected<UniqueFd, int> openForReading(const QByteArray& path,
                                                          int extraFlags = 0);

// Reads `fd` to its end, retrying reads that a signal interrupted. Fails with the error number of
// a failed read, or EFBIG as soon as more than `limit` bytes have come.
[[nodiscard]] std::expected<QByteArray, int>
readToEnd(int fd, qint64 limit = std::numeric_limits<qint64>::max());

// Why a regular file could not be opened or read.
struct ReadFileError {
    enum class Step {
        // The open failed; ENOENT when nothing is at the path.
        open,
        // What was opened is not a regular file (a folder, a FIFO, a device).
        type,
        // Reading failed, or the file holds more than the limit (EFBIG).
        read,
    };

    Step step = Step::open;
    QString path;
    int errorNumber = 0; // 0 for Step::type

    bool operator==(const ReadFileError&) const = default;

    // Nothing is at the path, or a symbolic link there points nowhere.
    [[nodiscard]] bool isMissing() const;
    // "could not open /a: No such file or directory", "/a is not a regular file",
    // "could not read /a: File too large"
    [[nodiscard]] QString description() const;
};

// Opens the regular file at `path` for reading, as openForReading does with `extraFlags`. The
// open never waits (O_NONBLOCK), so a FIFO without a writer or a device put at the path cannot
// hang it, and the type is checked on what was opened, since a check of the path before the open
// could be raced. Every file that other processes may put there goes through this (or
// readRegularFile).
[[nodiscard]] std::expected<UniqueFd, ReadFileError> openRegularFile(const QString& path,
                                                                     int extraFlags = 0);

// Opens `path` as openRegularFile does and reads it whole; more than `limit` bytes is an error.
[[nodiscard]] std::expected<QByteArray, ReadFileError>
readRegularFile(const QString& path, qint64 limit = std::numeric_limits<qint64>::max(),
                int extraFlags = 0);

// readRegularFile with the error as a number alone: EINVAL for what is not a regular file.
[[nodiscard]] std::expected<QByteArray, int> readFile(const QByteArray& path, int extraFlags = 0);

} // namespace wyndlark::runtime::posix
