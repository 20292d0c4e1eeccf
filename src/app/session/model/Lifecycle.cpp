#include "app/session/model/Lifecycle.h"

namespace wyndlark {

void Lifecycle::recordOwed(const Deferred& owed) {
    if (const auto* end = std::get_if<Deferred::End>(&owed.value)) {
        pendingEnd = end->reason;
        quitRequested = false;
    } else {
        lidEventDeferred = true;
    }
}

} // namespace wyndlark
