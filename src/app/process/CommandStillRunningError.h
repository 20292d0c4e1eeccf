#pragma once

#include "app/process/UnfinishedCommand.h"
#include "runtime/Clock.h"

#include <QString>
#include <memory>

namespace wyndlark {

// A child under terminateOnly that did not stop within its grace after SIGTERM. It is left
// running, not killed, and keeps any recovery lock it was given; `command` says when it exits.
struct CommandStillRunningError {
    // Why it was stopped.
    struct Reason {
        enum class Kind { timeout, cancelled };

        [[nodiscard]] static Reason timeout(runtime::Seconds timeout) {
            return Reason{Kind::timeout, timeout};
        }
        [[nodiscard]] static Reason cancelled() {
            return Reason{Kind::cancelled, runtime::Seconds(0)};
        }

        Kind kind = Kind::timeout;
        // The run's time-out, for timeout.
        runtime::Seconds seconds{0};

        bool operator==(const Reason&) const = default;
    };

    std::shared_ptr<UnfinishedCommand> command;
    Reason reason;
    runtime::Seconds grace{0};

    [[nodiscard]] QString description() const;

    // The same command object, reason and grace.
    bool operator==(const CommandStillRunningError&) const = default;
};

} // namespace wyndlark
