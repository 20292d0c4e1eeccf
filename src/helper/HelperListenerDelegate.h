#pragma once

#include "helper/ConnectionPolicy.h"
#include "helper/HelperService.h"
#include "helperkit/ProcessCodeCheck.h"
#include "platform/xpc/XpcListenerDelegate.h"

#include <QString>
#include <functional>
#include <memory>

namespace wyndlark::helper {

// Accepts a connection only from root or the console user, and only with the client code
// requirement set on it; an accepted connection gets its own endpoint on the one service. The
// requirement is checked by one ProcessCodeCheck for all connections, so that a build of the
// application is verified once, not on every call.
class HelperListenerDelegate final : public platform::XpcListenerDelegate {
public:
    using ConsoleUIDFunction = std::function<std::optional<std::uint32_t>()>;

    HelperListenerDelegate(HelperService& service, QString requirement,
                           ConsoleUIDFunction consoleUID = &ConnectionPolicy::currentConsoleUID)
        : m_service(service)
        , m_codeCheck(std::make_shared<ProcessCodeCheck>(std::move(requirement)))
        , m_consoleUID(std::move(consoleUID)) {}

    [[nodiscard]] bool shouldAcceptNewConnection(platform::XpcConnection& connection) override;

private:
    HelperService& m_service;
    std::shared_ptr<ProcessCodeCheck> m_codeCheck;
    ConsoleUIDFunction m_consoleUID;
};

} // namespace wyndlark::helper
