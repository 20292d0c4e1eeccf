#pragma once

#include "app/process/ResumeReport.h"
#include "app/process/SuspendReport.h"
#include "app/state/FrozenProcess.h"

#include <unordered_map>
#include <vector>

namespace wyndlark {

// Stops and resumes processes with SIGSTOP and SIGCONT, each only after proving from its start
// identity that the pid still names the process that was recorded. Nothing is ever signalled on
// an unproven identity.
class ProcessSignaling {
public:
    // Pid to the parent pid seen when the freeze was planned.
    using ExpectedParents = std::unordered_map<qint32, qint32>;

    virtual ~ProcessSignaling() = default;

    // Stops the planned group (the lid-close freeze).
    [[nodiscard]] virtual SuspendReport suspend(const std::vector<FrozenProcess>& processes,
                                                const ExpectedParents& expectedParents) = 0;
    // Continues the journal's entries that are stopped now and proven the same process.
    [[nodiscard]] virtual ResumeReport resume(const std::vector<FrozenProcess>& processes) = 0;
    // Continues proven entries whether or not they show as stopped yet: undoes the stops of a
    // freeze that is being abandoned.
    [[nodiscard]] virtual ResumeReport cancelStops(const std::vector<FrozenProcess>& processes) = 0;
};

} // namespace wyndlark
