/*
 * Supplies the ready line and the socket path for each Mach service, placed under the platform
 * root.
 */
#include "platform/xpc/XpcService.h"

#include "platform/PlatformRoot.h"

namespace wyndlark::platform {

const QByteArray& XpcService::readyLine() {
    static const QByteArray line = QByteArrayLiteral("ready\n");
    return line;
}

QString XpcService::socketPath(const QString& machService) {
    // A service named x maps to /var/run/x.sock before rooting.
    return path(QStringLiteral("/var/run/") + machService + QStringLiteral(".sock"));
}

} // namespace wyndlark::platform
