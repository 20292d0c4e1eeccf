#pragma once

#include "app/session/model/EndReason.h"

#include <variant>

namespace wyndlark {

// What a transaction owes when it is refused because a privileged command still holds the
// recovery lock: the end of the session for a reason, or the lid event it was to act on. It is
// carried out once the command has exited. Other refusals record nothing.
struct Deferred {
    struct End {
        EndReason reason;
        friend bool operator==(const End&, const End&) = default;
    };
    struct LidEvent {
        friend bool operator==(const LidEvent&, const LidEvent&) = default;
    };

    std::variant<End, LidEvent> value;

    [[nodiscard]] static Deferred end(EndReason reason) { return Deferred{End{reason}}; }
    [[nodiscard]] static Deferred lidEvent() { return Deferred{LidEvent{}}; }

    friend bool operator==(const Deferred&, const Deferred&) = default;
};

} // namespace wyndlark
