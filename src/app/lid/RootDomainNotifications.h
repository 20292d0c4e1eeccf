#pragma once

#include "app/lid/ClamshellNotifications.h"
#include "platform/InterestNotificationPort.h"
#include "platform/PowerRootDomain.h"

#include <memory>
#include <optional>

namespace wyndlark {

// The live ClamshellNotifications: an interest notification on the root domain service through a
// notification port on the main thread. Building it touches nothing of the system.
class RootDomainNotifications final : public ClamshellNotifications {
public:
    RootDomainNotifications() = default;
    ~RootDomainNotifications() override;

    [[nodiscard]] std::expected<void, ClamshellWatchError>
    start(std::function<void()> message) override;
    void stop() override;

private:
    std::optional<platform::PowerRootDomain> m_service;
    std::unique_ptr<platform::InterestNotificationPort> m_port;
};

} // namespace wyndlark
