#pragma once

#include <QString>
#include <cstdint>

namespace wyndlark {

// A failure of the owner-only file operations, with the path it concerns and, where the system
// gave one, its error number.
class OwnerOnlyError {
public:
    enum class Kind {
        open,
        write,
        chmod,
        rotate,
        symlinkNotRotated,
        // A directory (or one of its parents) could not be created.
        createDirectory,
        // Something that is not a regular file (a FIFO, a device) stands where a file belongs.
        notRegularFile,
    };

    [[nodiscard]] static OwnerOnlyError open(QString path, std::int32_t errorNumber);
    [[nodiscard]] static OwnerOnlyError write(QString path, std::int32_t errorNumber);
    [[nodiscard]] static OwnerOnlyError chmod(QString path, std::int32_t errorNumber);
    [[nodiscard]] static OwnerOnlyError rotate(QString path, std::int32_t errorNumber);
    [[nodiscard]] static OwnerOnlyError symlinkNotRotated(QString path);
    [[nodiscard]] static OwnerOnlyError createDirectory(QString path, std::int32_t errorNumber);
    [[nodiscard]] static OwnerOnlyError notRegularFile(QString path);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString& path() const { return m_path; }
    // 0 for symlinkNotRotated and notRegularFile.
    [[nodiscard]] std::int32_t errorNumber() const { return m_errorNumber; }
    [[nodiscard]] QString description() const;

    bool operator==(const OwnerOnlyError&) const = default;

private:
    OwnerOnlyError(Kind kind, QString path, std::int32_t errorNumber);

    Kind m_kind;
    QString m_path;
    std::int32_t m_errorNumber;
};

} // namespace wyndlark
