#pragma once

#include "app/ui/island/IslandNotificationCenter.h"

#include <memory>
#include <vector>

namespace wyndlark::testkit {

// The session's island channel in one process: every endpoint hears every post at once, its own
// too, stamped with the poster's credentials as the bus would stamp them. `inject` delivers what
// a process outside the tests' control would send.
class FakeIslandBus {
public:
    class Endpoint final : public ui::IslandNotificationCenter {
    public:
        Endpoint(FakeIslandBus& bus, uid_t uid, pid_t pid)
            : m_bus(bus)
            , m_uid(uid)
            , m_pid(pid) {}

        void post(const QString& name, const std::optional<QString>& object) override;
        void setReceiver(Receiver receiver) override { m_receiver = std::move(receiver); }

    private:
        friend class FakeIslandBus;
        FakeIslandBus& m_bus;
        uid_t m_uid;
        pid_t m_pid;
        Receiver m_receiver;
    };

    Endpoint& connect(uid_t uid, pid_t pid);
    void inject(const ui::IslandNotification& notification);

    // Everything posted or injected, in order.
    [[nodiscard]] const std::vector<ui::IslandNotification>& log() const { return m_log; }
    [[nodiscard]] std::size_t postsNamed(const QString& name) const;

private:
    std::vector<std::unique_ptr<Endpoint>> m_endpoints;
    std::vector<ui::IslandNotification> m_log;
};

} // namespace wyndlark::testkit
