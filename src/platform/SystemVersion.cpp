/*
 * Reads the simulated machine's stored major version, and majorVersion turns any failure of
 * storedMajorVersion into the default.
 */
#include "platform/SystemVersion.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

namespace wyndlark::platform {

std::expected<int, QString> SystemVersion::storedMajorVersion(const QString& root) {
    const SimState state(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
    const auto document = state.read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    const QJsonValue major = *document ? (*document)->value(QStringLiteral("major")) : QJsonValue();
    // A missing document, a "major" that is not a number, or one whose toInt is not positive (0,
    // -3) gives kDefaultMajor rather than a failure.
    return major.isDouble() && major.toInt() > 0 ? major.toInt() : kDefaultMajor;
}

int SystemVersion::majorVersion(const QString& root) {
    return storedMajorVersion(root).value_or(kDefaultMajor);
}

} // namespace wyndlark::platform
