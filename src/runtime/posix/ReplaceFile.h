#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

namespace wyndlark::runtime::posix {

// The permissions of a file written by replaceFile.
enum class FileMode {
    // 0600, whatever the umask: no other user may read it.
    ownerOnly,
    // 0666 less the umask, as any new file.
    standard,
    // 0755, whatever the umask: a program anyone may run.
    executable,
    // 0644, whatever the umask: anyone may read it, only its owner change it.
    published,
};

// Why replaceFile failed; the file at the path is then as it was, and no temporary is left.
struct ReplaceFileError {
    enum class Step {
        // The temporary file could not be created or given its mode.
        create,
        // Writing the contents or flushing them to the disk failed.
        write,
        // The temporary could not be renamed over the path.
        rename,
    };

    Step step = Step::create;
    QString temporary;
    QString path;
    int errorNumber = 0;

    bool operator==(const ReplaceFileError&) const = default;

    // "could not create /a/.s.tmp-X: ...", "could not write /a/.s.tmp-X: ...",
    // "could not rename /a/.s.tmp-X to /a/s: ..."
    [[nodiscard]] QString description() const;
};

// Writes all of `bytes` to `fd`, going on after a short write or an interrupted call; 0 when all of
// it was written, else the error number.
[[nodiscard]] int writeAll(int fd, const QByteArray& bytes);

// Appends `bytes` to the regular file at `path` with one write, so that the lines of concurrent
// writers never interleave; a missing file is created (0644 less the umask). The open never
// waits: a FIFO without a reader fails with ENXIO, and whatever else is not a regular file (a
// folder, a device, a FIFO that has a reader) is not written to and fails with EINVAL. 0 when all
// of it was written, else the error number.
[[nodiscard]] int appendToFile(const QString& path, const QByteArray& bytes);

// Replaces the file at `path` with `contents` so that a reader in any process sees the old file or
// the new one, never part of one, and a crash or power loss leaves one of the two: the contents go
// to a fresh temporary file in the same folder (".<name>.tmp-<UUID>", created exclusively, so
// nothing planted there is written through), are flushed to the disk, and the temporary is renamed
// over the path; then the folder is flushed so the rename lasts too. Whatever is at the path (a
// file, a symbolic link, a FIFO) is replaced, never written through or opened. The folder must
// exist.
[[nodiscard]] std::expected<void, ReplaceFileError>
replaceFile(const QString& path, const QByteArray& contents, FileMode mode);

} // namespace wyndlark::runtime::posix
