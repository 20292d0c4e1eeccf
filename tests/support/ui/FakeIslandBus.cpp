#include "support/ui/FakeIslandBus.h"

#include <algorithm>

namespace wyndlark::testkit {

void FakeIslandBus::Endpoint::post(const QString& name, const std::optional<QString>& object) {
    m_bus.inject({name, object, m_uid, m_pid});
}

FakeIslandBus::Endpoint& FakeIslandBus::connect(uid_t uid, pid_t pid) {
    m_endpoints.push_back(std::make_unique<Endpoint>(*this, uid, pid));
    return *m_endpoints.back();
}

void FakeIslandBus::inject(const ui::IslandNotification& notification) {
    m_log.push_back(notification);
    // A receiver may post in turn (a hello is answered): deliver to the endpoints as they are now.
    std::vector<Endpoint*> endpoints;
    for (const auto& endpoint : m_endpoints) {
        endpoints.push_back(endpoint.get());
    }
    for (Endpoint* endpoint : endpoints) {
        if (endpoint->m_receiver) {
            endpoint->m_receiver(notification);
        }
    }
}

std::size_t FakeIslandBus::postsNamed(const QString& name) const {
    return static_cast<std::size_t>(std::ranges::count(m_log, name, &ui::IslandNotification::name));
}

} // namespace wyndlark::testkit
