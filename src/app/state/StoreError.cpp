/*
 * Renders each of the store's own error cases as one line of text. Rename and FileSystem turn
 * their errno into text through errnoText, and Corrupt differs from Unreadable only in saying that
 * the file was left in place.
 */
#include "app/state/StoreError.h"

#include "runtime/posix/ErrnoText.h"

namespace wyndlark {

QString StoreErrorCases::Rename::description() const {
    // The multi-argument arg fills %1 and %2 with from and to, in that order.
    return QStringLiteral("rename %1 -> %2 failed: %3")
        .arg(from, to, runtime::posix::errnoText(errorNumber));
}

QString StoreErrorCases::Corrupt::description() const {
    return file + QStringLiteral(" could not be decoded (") + detail +
           QStringLiteral("); it was left in place");
}

QString StoreErrorCases::Unreadable::description() const {
    return file + QStringLiteral(" could not be decoded (") + detail + QLatin1Char(')');
}

QString StoreErrorCases::NotRegularFile::description() const {
    return file + QStringLiteral(" is not a regular file; it was not opened");
}

QString StoreErrorCases::FileSystem::description() const {
    return QStringLiteral("could not %1 %2: %3")
        .arg(action, path, runtime::posix::errnoText(errorNumber));
}

} // namespace wyndlark
