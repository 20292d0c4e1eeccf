/*
 * Decides, for each incoming connection, whether to accept it: the caller's effective UID and the
 * current console UID go through ConnectionPolicy. An accepted connection gets a code-signing
 * check and a fresh endpoint on the shared service before it is resumed.
 */
#include "helper/HelperListenerDelegate.h"

#include "helper/HelperEndpoint.h"
#include "platform/xpc/XpcConnection.h"

namespace wyndlark::helper {

namespace {

QCoro::Task<bool> satisfies(std::shared_ptr<ProcessCodeCheck> check, pid_t pid) {
    auto verifying = ProcessCodeCheck::verify(std::move(check), pid);
    const auto verdict = co_await verifying;
    co_return verdict.result.has_value();
}

} // namespace

bool HelperListenerDelegate::shouldAcceptNewConnection(platform::XpcConnection& connection) {
    const std::uint32_t callerUID = connection.effectiveUserIdentifier();
    // Asked for every connection, root callers included.
    const std::optional<std::uint32_t> consoleUID = m_consoleUID();
    if (!ConnectionPolicy::allows(callerUID, consoleUID)) {
        return false;
    }
    // The shared check is captured by value, so each connection keeps it alive; a caller passes
    // only when verify yields a value.
    connection.setCodeSigningCheck(
        [check = m_codeCheck](pid_t pid) { return satisfies(check, pid); });
    connection.setExportedObject(std::make_shared<HelperEndpoint>(m_service));
    connection.resume();
    return true;
}

} // namespace wyndlark::helper
