#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace wyndlark::runtime {

// A shared cancellation flag. Copies share one state: whoever holds a copy can cancel, and every
// waiter that registered a callback hears it once. Cancelling is sticky and idempotent.
class CancellationToken {
public:
    using Registration = std::uint64_t;

    CancellationToken();

    void cancel() const;
    [[nodiscard]] bool isCancelled() const;

    // Calls `fn` on cancellation, on the cancelling thread; if already cancelled, calls it now and
    // returns 0. A registration is dropped with `unregister` once its waiter no longer cares.
    Registration onCancel(std::function<void()> fn) const;
    void unregister(Registration registration) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace wyndlark::runtime
