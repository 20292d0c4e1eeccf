/*
 * Builds the text for people from the code, the plist name and the detail: the detail is the
 * searched place for `plistNotFound` and the refused action for `denied`.
 */
#include "platform/ServiceManagementError.h"

namespace wyndlark::platform {

QString ServiceManagementError::description() const {
    switch (code) {
    case Code::plistNotFound:
        return QStringLiteral("no launchd property list ") + plistName + QStringLiteral(" in ") +
               detail;
    case Code::notRegistered:
        return plistName + QStringLiteral(" is not registered");
    case Code::denied:
        return QStringLiteral("the system refused to ") + detail + u' ' + plistName;
    }
    return {};
}

} // namespace wyndlark::platform
