#include "platform/SystemVersion.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"

namespace wyndlark::platform {

int SystemVersion::majorVersion(const QString& root) {
    const SimState state(QString::fromLatin1(kConcern), root.isEmpty() ? platform::root() : root);
    const auto document = state.read(QString::fromLatin1(kDocument));
    const QJsonValue major = document ? document->value(QStringLiteral("major")) : QJsonValue();
    return major.isDouble() && major.toInt() > 0 ? major.toInt() : kDefaultMajor;
}

} // namespace wyndlark::platform
