#include "app/session/model/Lifecycle.h"

#include <algorithm>

namespace wyndlark {

void Lifecycle::recordOwed(const Deferred& owed) {
    if (const auto* end = std::get_if<Deferred::End>(&owed.value)) {
        pendingEnd = end->reason;
        quitRequested = false;
    } else {
        lidEventDeferred = true;
    }
}

void Lifecycle::serveEnd(std::uint64_t ticket) {
    // A refused end hears of it only once the transaction after it may have run: tickets can
    // come in out of order.
    endTicketServed = std::max(endTicketServed, ticket);
}

} // namespace wyndlark
