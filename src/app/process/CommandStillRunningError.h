#pragma once

#include "app/process/UnfinishedCommand.h"

#include <QString>
#include <memory>

namespace wyndlark {

// A child under terminateOnly that did not stop within its grace after SIGTERM. It is left
// running, not killed, and keeps any recovery lock it was given; `command` says when it exits.
struct CommandStillRunningError {
    // Why it was stopped.
    struct Reason {
        enum class Kind { timeout, cancelled };

        [[nodiscard]] static Reason timeout(double seconds) {
            return Reason{Kind::timeout, seconds};
        }
        [[nodiscard]] static Reason cancelled() { return Reason{Kind::cancelled, 0}; }

        Kind kind = Kind::timeout;
        // The run's time-out, for timeout.
        double seconds = 0;

        bool operator==(const Reason&) const = default;
    };

    std::shared_ptr<UnfinishedCommand> command;
    Reason reason;
    double grace = 0;

    [[nodiscard]] QString description() const;

    // The same command object, reason and grace.
    bool operator==(const CommandStillRunningError&) const = default;
};

} // namespace wyndlark
