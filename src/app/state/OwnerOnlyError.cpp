/*
 * Builds failures of the owner-only file operations and turns each into a sentence for the log.
 * One named factory exists per kind, and all of them go through the single private constructor.
 * The two kinds with no system error, symlinkNotRotated and notRegularFile, store 0 as their error
 * number. description picks its wording by kind and appends the system's error text only where a
 * number is kept.
 */
#include "app/state/OwnerOnlyError.h"

#include "runtime/posix/ErrnoText.h"

namespace wyndlark {

OwnerOnlyError::OwnerOnlyError(Kind kind, QString path, std::int32_t errorNumber)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_errorNumber(errorNumber) {}

OwnerOnlyError OwnerOnlyError::open(QString path, std::int32_t errorNumber) {
    return {Kind::open, std::move(path), errorNumber};
}

OwnerOnlyError OwnerOnlyError::write(QString path, std::int32_t errorNumber) {
    return {Kind::write, std::move(path), errorNumber};
}

OwnerOnlyError OwnerOnlyError::chmod(QString path, std::int32_t errorNumber) {
    return {Kind::chmod, std::move(path), errorNumber};
}

OwnerOnlyError OwnerOnlyError::rotate(QString path, std::int32_t errorNumber) {
    return {Kind::rotate, std::move(path), errorNumber};
}

// A link is left alone rather than failing a call, so there is no system error to keep and 0 is
// stored.
OwnerOnlyError OwnerOnlyError::symlinkNotRotated(QString path) {
    return {Kind::symlinkNotRotated, std::move(path), 0};
}

OwnerOnlyError OwnerOnlyError::createDirectory(QString path, std::int32_t errorNumber) {
    return {Kind::createDirectory, std::move(path), errorNumber};
}

OwnerOnlyError OwnerOnlyError::notRegularFile(QString path) {
    return {Kind::notRegularFile, std::move(path), 0};
}

QString OwnerOnlyError::description() const {
    switch (m_kind) {
    case Kind::open:
        return QStringLiteral("could not open ") + m_path + QStringLiteral(": ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::write:
        return QStringLiteral("could not write ") + m_path + QStringLiteral(": ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::chmod:
        return QStringLiteral("could not make ") + m_path + QStringLiteral(" owner-only: ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::rotate:
        // The message names the log and its ".1" target, so it reads as "could not rotate
        // /x/wyndlark.log to /x/wyndlark.log.1: " followed by the error text.
        return QStringLiteral("could not rotate ") + m_path + QStringLiteral(" to ") + m_path +
               QStringLiteral(".1: ") + runtime::posix::errnoText(m_errorNumber);
    case Kind::symlinkNotRotated:
        return QStringLiteral("not rotating ") + m_path +
               QStringLiteral(": it is a symlink, so its target can grow past the cap");
    case Kind::createDirectory:
        return QStringLiteral("could not create directory ") + m_path + QStringLiteral(": ") +
               runtime::posix::errnoText(m_errorNumber);
    case Kind::notRegularFile:
        // This uses the same opening words as the open kind but adds no error text, since its
        // stored number is 0.
        return QStringLiteral("could not open ") + m_path + QStringLiteral(": not a regular file");
    }
    // This is reached only when m_kind holds a value outside the enumerators, and an empty
    // description is returned then.
    return {};
}

} // namespace wyndlark
