#pragma once

#include <functional>

namespace wyndlark {

// Where the idle watcher hears of the agents' transcript writes. Main thread.
class AgentEventSource {
public:
    virtual ~AgentEventSource() = default;
    // Starts delivering: `onEvent` runs on the main thread for every batch of writes.
    virtual void start(std::function<void()> onEvent) = 0;
    // Ends delivery.
    virtual void stop() = 0;
};

} // namespace wyndlark
