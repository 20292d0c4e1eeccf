/*
 * Takes the identity-less entries of the resumed pids off a journal copy and, when `docker` is
 * set, clears dockerFrozen.
 */
#include "app/session/journal/UndoneFreeze.h"

namespace wyndlark {

void UndoneFreeze::apply(RuntimeState& journal) const {
    std::erase_if(journal.frozenProcesses, [this](const FrozenProcess& process) {
        return !process.identity && pids.contains(process.pid);
    });
    if (docker) {
        journal.dockerFrozen = false;
    }
}

} // namespace wyndlark
