#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace wyndlark::platform {

// How the simulated machine's state files are read and changed. A read goes through the one
// reader of regular files, so a FIFO, a folder or a device put at a state file's path is an error
// with a message, never a wait; and a file that is there but cannot be read or parsed is an error
// too, never taken for a missing one. Only a missing file may stand for the defaults of a fresh
// machine. Errors are texts for people, naming the file. Stateless; any thread.
class StateFile {
public:
    StateFile() = delete;

    // No state file comes near this; a bigger one is refused rather than read into memory.
    static constexpr qint64 kMaxSize = 16 * 1024 * 1024;

    // The file's bytes; absent when nothing is at the path.
    [[nodiscard]] static std::expected<std::optional<QByteArray>, QString>
    read(const QString& path, qint64 limit = kMaxSize);
    // The JSON object the file holds; absent when nothing is at the path. A file that holds
    // anything else (a truncated document, an array, nothing) fails.
    [[nodiscard]] static std::expected<std::optional<QJsonObject>, QString>
    readObject(const QString& path);
    // The objects of a file of JSON lines, in order, passing over lines that hold none; none when
    // nothing is at the path.
    [[nodiscard]] static std::expected<std::vector<QJsonObject>, QString>
    readLines(const QString& path);
    // Appends `entry` to the file of JSON lines at `path` as one line, in one write, so that the
    // lines of concurrent writers never interleave (runtime::posix::appendToFile). False when it
    // could not be written.
    static bool appendLine(const QString& path, const QJsonObject& entry);
    // Under an exclusive lock of `lockPath` (a file of its own, created with `lockMode`: the
    // document is replaced by every write), reads the object at `path` (an empty one when there is
    // no file), lets `change` edit it and, unless it returns false, replaces the file with it. A
    // file that cannot be read is left as it is: a change made to defaults would overwrite the
    // state it holds.
    [[nodiscard]] static std::expected<void, QString>
    update(const QString& path, const QString& lockPath, mode_t lockMode,
           const std::function<bool(QJsonObject&)>& change);
};

} // namespace wyndlark::platform
