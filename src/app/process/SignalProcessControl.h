#pragma once

#include "app/process/ProcessLookup.h"
#include "app/process/ProcessSignaling.h"

#include <QString>
#include <functional>

namespace wyndlark {

// The live ProcessSignaling, on the kernel's process table and kill(2). The look-up and the
// signal sender are injectable so tests can stand in for other processes; both must be safe to
// call from any thread. Keeps no state between calls.
class SignalProcessControl final : public ProcessSignaling {
public:
    using StateLookup = std::function<ProcessLookup(qint32 pid)>;
    // Returns 0, or the error number of the failed send.
    using Send = std::function<int(qint32 pid, int signal)>;

    SignalProcessControl();
    SignalProcessControl(StateLookup stateLookup, Send send);

    [[nodiscard]] SuspendReport suspend(const std::vector<FrozenProcess>& processes,
                                        const ExpectedParents& expectedParents) override;
    [[nodiscard]] ResumeReport resume(const std::vector<FrozenProcess>& processes) override;
    [[nodiscard]] ResumeReport cancelStops(const std::vector<FrozenProcess>& processes) override;

    // The default look-up: a zombie is present and not stopped (it still holds its pid, so no
    // other process can have taken it). A pid below 1 is absent.
    [[nodiscard]] static ProcessLookup defaultStateLookup(qint32 pid);
    // The default sender: kill(2); a pid of 0 or less gets EINVAL and nothing is signalled,
    // because kill would take it for a whole process group.
    [[nodiscard]] static int defaultSend(qint32 pid, int signal);

    // The process table's view for recording and checking the identity of a command: a zombie
    // has exited and is absent. Not interchangeable with the default look-up.
    [[nodiscard]] static ProcessLookup processTableState(qint32 pid);

    // Whether `process` may be stopped: it has a positive pid and an identity with a boot
    // session, is in `expectedParents` with the parent it has now, is proven the same process,
    // and is not already stopped.
    [[nodiscard]] static bool isSuspendable(const FrozenProcess& process,
                                            const ExpectedParents& expectedParents,
                                            const StateLookup& stateLookup);

    // The kernel's identifier of this boot, read once per process; empty when it cannot be read.
    [[nodiscard]] static QString bootSession();

private:
    [[nodiscard]] ResumeReport continueProven(const std::vector<FrozenProcess>& processes,
                                              bool onlyStopped);

    StateLookup m_stateLookup;
    Send m_send;
};

} // namespace wyndlark
