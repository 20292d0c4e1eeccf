/*
 * Packs the runner's parameters into one CommandRun request and runs it on the stored clock, so
 * every run is timed by that clock.
 */
#include "app/process/CancellableCommand.h"

#include "app/process/CommandRun.h"

namespace wyndlark {

CancellableCommand::CancellableCommand()
    : CancellableCommand(runtime::Clock::live()) {}

CancellableCommand::CancellableCommand(runtime::Clock& clock)
    : m_clock(&clock) {}

QCoro::Task<std::expected<ShellResult, CommandError>>
CancellableCommand::run(QString exe, QStringList args, runtime::Seconds timeout, StopPolicy stop,
                        std::optional<RecoveryLockHandle> holding,
                        runtime::CancellationToken cancel) const {
    CommandRun::Request request;
    request.exe = std::move(exe);
    request.args = std::move(args);
    request.timeout = timeout;
    request.stop = stop;
    // With anyEnd, a run whose deadline passed fails with ShellTimeoutError however the child then
    // ended. Without it, that happens only when a signal ended the child.
    request.timeoutRule = CommandRun::TimeoutRule::anyEnd;
    request.holding = std::move(holding);
    request.cancel = std::move(cancel);
    return CommandRun::run(*m_clock, std::move(request));
}

} // namespace wyndlark
