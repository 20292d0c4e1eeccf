#pragma once

#include "app/session/model/Deferred.h"
#include "app/session/model/EndReason.h"
#include "app/session/model/KeptSessionFile.h"

#include <cstdint>
#include <optional>

namespace wyndlark {

// Work the session manager owes beyond the transaction that noticed it: an end that could not
// finish and is retried, and a lid event that arrived while a privileged command held the lock.
struct Lifecycle {
    // An end that could not finish; while it is set, a start is refused.
    std::optional<EndReason> pendingEnd;
    // An end for quitting is under way; starts are ignored meanwhile.
    bool quitRequested = false;
    // A lid event was refused while a privileged command held the recovery lock.
    bool lidEventDeferred = false;
    // Counts the ends asked for. A change that took it earlier and finds it moved on gives up:
    // an end was requested meanwhile.
    std::uint64_t endTicket = 0;
    // The ticket of the latest end that has had its turn in the queue, whether it ran or was
    // refused. Behind endTicket while an end asked for still waits for its turn.
    std::uint64_t endTicketServed = 0;
    // A power command left by an earlier run was found at launch; it is settled once a session
    // runs.
    bool earlierCommandCheckOwed = false;
    // session.json could not be read or is not a session, and could not be moved aside: every end
    // tries again to move it.
    std::optional<KeptSessionFile> keptSessionFile;

    // Records what a transaction refused for a running privileged command owed: an end becomes
    // the pending end (and is no longer a quit), a lid event is replayed after the command.
    void recordOwed(const Deferred& owed);
    // The end that took `ticket` has had its turn.
    void serveEnd(std::uint64_t ticket);
    // An end asked for still waits for its turn; it ends whatever session runs when it gets it.
    [[nodiscard]] bool endWaiting() const { return endTicketServed != endTicket; }
};

} // namespace wyndlark
