#pragma once

#include "helper/ConnectionPolicy.h"
#include "helper/HelperService.h"
#include "platform/xpc/XpcListenerDelegate.h"

#include <QString>
#include <functional>

namespace wyndlark::helper {

// Accepts a connection only from root or the console user, and only with the client code
// requirement set on it; an accepted connection gets its own endpoint on the one service.
class HelperListenerDelegate final : public platform::XpcListenerDelegate {
public:
    using ConsoleUIDFunction = std::function<std::optional<std::uint32_t>()>;

    HelperListenerDelegate(HelperService& service, QString requirement,
                           ConsoleUIDFunction consoleUID = &ConnectionPolicy::currentConsoleUID)
        : m_service(service)
        , m_requirement(std::move(requirement))
        , m_consoleUID(std::move(consoleUID)) {}

    [[nodiscard]] bool shouldAcceptNewConnection(platform::XpcConnection& connection) override;

private:
    HelperService& m_service;
    QString m_requirement;
    ConsoleUIDFunction m_consoleUID;
};

} // namespace wyndlark::helper
