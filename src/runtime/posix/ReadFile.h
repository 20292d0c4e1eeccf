#pragma once

#include "runtime/posix/UniqueFd.h"

#include <QByteArray>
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

// Opens `path` (as openForReading does) and reads it whole, if it is a regular file; fails with
// EINVAL for anything else. The open does not wait: a FIFO put in place of the file would
// otherwise block it until someone writes.
[[nodiscard]] std::expected<QByteArray, int> readFile(const QByteArray& path, int extraFlags = 0);

} // namespace wyndlark::runtime::posix
