/*
 * Subscribes to the power root domain's interest messages. start looks up the service, creates a
 * port and registers the callback, and tears down whatever part was built when a step fails.
 */
#include "app/lid/RootDomainNotifications.h"

namespace wyndlark {

RootDomainNotifications::~RootDomainNotifications() {
    stop();
}

std::expected<void, ClamshellWatchError>
RootDomainNotifications::start(std::function<void()> message) {
    // Starting again first removes the earlier registration, so only one stays active.
    stop();
    m_service = platform::PowerRootDomain::lookup();
    if (!m_service) {
        return std::unexpected(ClamshellWatchError(ClamshellWatchError::RootDomainNotFound{}));
    }
    m_port = platform::InterestNotificationPort::create();
    if (!m_port) {
        stop();
        return std::unexpected(ClamshellWatchError(ClamshellWatchError::PortCreateFailed{}));
    }
    if (const std::int32_t code = m_port->addInterestNotification(*m_service, std::move(message));
        code != 0) {
        stop();
        return std::unexpected(ClamshellWatchError(ClamshellWatchError::InterestRefused{code}));
    }
    return {};
}

void RootDomainNotifications::stop() {
    if (m_port) {
        m_port->removeInterestNotification();
        // Later: this may run inside one of the port's own messages.
        m_port.release()->deleteLater();
    }
    m_service.reset();
}

} // namespace wyndlark
