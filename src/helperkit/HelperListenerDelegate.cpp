/*
 * Accepts an incoming connection only when ConnectionPolicy allows the caller's effective UID
 * against the current console UID.
 */
#include "helperkit/HelperListenerDelegate.h"

#include "helperkit/HelperEndpoint.h"
#include "helperkit/XpcConnection.h"

namespace wyndlark {

bool HelperListenerDelegate::shouldAcceptNewConnection(XpcConnection& connection) {
    const std::uint32_t callerUID = connection.effectiveUserIdentifier();
    // Asked for every connection, root callers included.
    const std::optional<std::uint32_t> consoleUID = m_consoleUID();
    if (!ConnectionPolicy::allows(callerUID, consoleUID)) {
        // A refused connection gets no requirement and no exported object, and is never resumed.
        return false;
    }
    // The requirement and the exported object are set before resume. Each connection gets its own
    // HelperEndpoint over the one shared service.
    connection.setCodeSigningRequirement(m_requirement);
    connection.setExportedObject(std::make_shared<HelperEndpoint>(m_service));
    connection.resume();
    return true;
}

} // namespace wyndlark
