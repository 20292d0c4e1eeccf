#include "helper/HelperListenerDelegate.h"

#include "helper/HelperEndpoint.h"
#include "helperkit/CodeRequirement.h"
#include "platform/xpc/XpcConnection.h"

namespace wyndlark::helper {

bool HelperListenerDelegate::shouldAcceptNewConnection(platform::XpcConnection& connection) {
    const std::uint32_t callerUID = connection.effectiveUserIdentifier();
    // Asked for every connection, root callers included.
    const std::optional<std::uint32_t> consoleUID = m_consoleUID();
    if (!ConnectionPolicy::allows(callerUID, consoleUID)) {
        return false;
    }
    connection.setCodeSigningCheck([requirement = m_requirement](pid_t pid) {
        return CodeRequirement::verifyProcess(pid, requirement).has_value();
    });
    connection.setExportedObject(std::make_shared<HelperEndpoint>(m_service));
    connection.resume();
    return true;
}

} // namespace wyndlark::helper
