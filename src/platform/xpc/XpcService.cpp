#include "platform/xpc/XpcService.h"

#include "platform/PlatformRoot.h"

namespace wyndlark::platform {

QString XpcService::socketPath(const QString& machService) {
    return path(QStringLiteral("/var/run/") + machService + QStringLiteral(".sock"));
}

} // namespace wyndlark::platform
