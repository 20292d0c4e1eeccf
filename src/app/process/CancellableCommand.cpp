#include "app/process/CancellableCommand.h"

#include "app/process/ChildProcess.h"
#include "app/process/SignalProcessControl.h"
#include "app/state/OwnerOnlyError.h"
#include "runtime/Completion.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

namespace wyndlark {

namespace {

using Outcome = std::expected<ShellResult, CommandError>;
using Hook = std::function<QCoro::Task<void>()>;

constexpr double kKillAfterTerm = 1.0;
const QString kLockReleased = QStringLiteral("the recovery lock it must hold was already released");

// One run, shared by the caller, the cancellation handler, the worker and the timed actions.
// Every field after `mutex` is read and written only under it. The caller is resumed exactly
// once, by whoever takes `continuation`.
struct LaunchState {
    LaunchState(QString exe_, QStringList args_, StopPolicy policy_, double timeout_)
        : exe(std::move(exe_))
        , args(std::move(args_))
        , policy(policy_)
        , timeout(timeout_) {}

    const QString exe;
    const QStringList args;
    const StopPolicy policy;
    const double timeout;

    std::mutex mutex;
    bool cancelled = false;
    bool timedOut = false;
    std::shared_ptr<ChildProcess> process;
    std::optional<runtime::Completion<Outcome>> continuation;
    std::shared_ptr<UnfinishedCommand> unfinished;
};

using SharedState = std::shared_ptr<LaunchState>;

// Completions live on the main thread: the outcome is posted there.
void resume(const runtime::Completion<Outcome>& continuation, Outcome outcome) {
    runtime::postToMainThread([continuation, outcome = std::move(outcome)]() mutable {
        continuation.set(std::move(outcome));
    });
}

// Called with the mutex held.
std::optional<runtime::Completion<Outcome>> takeContinuation(LaunchState& state) {
    return std::exchange(state.continuation, std::nullopt);
}

void resumeNow(const SharedState& state, Outcome outcome) {
    std::optional<runtime::Completion<Outcome>> continuation;
    {
        std::lock_guard lock(state->mutex);
        continuation = takeContinuation(*state);
    }
    if (continuation) {
        resume(*continuation, std::move(outcome));
    }
}

// The child outlived its grace after SIGTERM: hand it to the caller, alive.
void graceCheck(const SharedState& state) {
    std::optional<runtime::Completion<Outcome>> continuation;
    CommandStillRunningError error;
    {
        std::lock_guard lock(state->mutex);
        if (!state->continuation || !state->process->isRunning()) {
            return;
        }
        const qint32 pid = state->process->pid();
        const ProcessLookup lookup = SignalProcessControl::processTableState(pid);
        std::optional<ProcessIdentity> identity;
        if (const ProcessSignalState* present = lookup.state()) {
            identity = present->identity;
        }
        state->unfinished =
            std::make_shared<UnfinishedCommand>(state->exe, state->args, pid, std::move(identity));
        continuation = takeContinuation(*state);
        error.command = state->unfinished;
        error.reason = state->cancelled ? CommandStillRunningError::Reason::cancelled()
                                        : CommandStillRunningError::Reason::timeout(state->timeout);
        error.grace = state->policy.grace();
    }
    resume(*continuation, std::unexpected(CommandError(std::move(error))));
}

// Called with the mutex held, by the cancellation handler and the deadline.
void stopChild(const SharedState& state) {
    const std::shared_ptr<ChildProcess>& process = state->process;
    if (!process || !process->isRunning()) {
        return;
    }
    process->sendSignal(SIGTERM);
    if (state->policy.kind() == StopPolicy::Kind::terminateThenKill) {
        // The actions run inside the child's own collect(), so the raw pointer stays valid.
        ChildProcess* child = process.get();
        process->after(kKillAfterTerm, [child] {
            if (child->isRunning()) {
                child->sendSignal(SIGKILL);
            }
        });
    } else {
        process->after(state->policy.grace(), [state] { graceCheck(state); });
    }
}

void armDeadline(const SharedState& state, const std::shared_ptr<ChildProcess>& process) {
    process->after(state->timeout, [state] {
        std::lock_guard lock(state->mutex);
        if (!state->cancelled && state->process->isRunning()) {
            state->timedOut = true;
            stopChild(state);
        }
    });
}

// Blocks its thread for the child's whole life.
void work(const SharedState& state, std::optional<RecoveryLockHandle> holding,
          Hook beforeDeadline) {
    UniqueFd lockCopy;
    if (holding) {
        lockCopy = holding->copyForChild();
        if (!lockCopy.isValid()) {
            resumeNow(state, std::unexpected(ShellError::launchFailed(state->exe, kLockReleased)));
            return;
        }
    }

    bool cancelledFirst = false;
    std::expected<std::shared_ptr<ChildProcess>, int> launched = std::unexpected(0);
    {
        std::lock_guard lock(state->mutex);
        cancelledFirst = state->cancelled;
        if (!cancelledFirst) {
            launched = ChildProcess::launch(state->exe, state->args,
                                            lockCopy.isValid() ? lockCopy.get() : -1);
            if (launched) {
                state->process = *launched;
            }
        }
    }
    // The child has its own copy now. Ours must go on every path, or it would hold the recovery
    // lock for the life of this process.
    lockCopy.reset();

    if (cancelledFirst) {
        resumeNow(state, std::unexpected(CommandError::Cancelled{state->exe}));
        return;
    }
    if (!launched) {
        resumeNow(state, std::unexpected(ShellError::launchFailed(
                             state->exe, OwnerOnlyError::systemText(launched.error()))));
        return;
    }
    const std::shared_ptr<ChildProcess> process = *launched;

    if (beforeDeadline) {
        runtime::spawn([state, process, beforeDeadline]() -> QCoro::Task<void> {
            auto hook = beforeDeadline();
            co_await std::move(hook);
            armDeadline(state, process);
        });
    } else {
        armDeadline(state, process);
    }

    const ChildProcess::Ended ended = process->collect();

    std::optional<runtime::Completion<Outcome>> continuation;
    std::shared_ptr<UnfinishedCommand> unfinished;
    Outcome outcome;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) {
            outcome = std::unexpected(CommandError::Cancelled{state->exe});
        } else if (state->timedOut) {
            outcome = std::unexpected(ShellTimeoutError::timedOut(state->exe, state->timeout));
        } else {
            outcome = ShellResult{ended.status, QString::fromUtf8(ended.standardOutput),
                                  QString::fromUtf8(ended.standardError)};
        }
        continuation = takeContinuation(*state);
        unfinished = state->unfinished;
    }
    if (unfinished) {
        unfinished->markExited(ended.status);
    }
    if (continuation) {
        resume(*continuation, std::move(outcome));
    }
}

// The hooks and the arguments are copied into the frame, so the command value that started the
// run may go away while it runs.
QCoro::Task<Outcome> runCommand(Hook beforeLaunch, Hook beforeDeadline, QString exe,
                                QStringList args, double timeout, StopPolicy stop,
                                std::optional<RecoveryLockHandle> holding,
                                runtime::CancellationToken cancel) {
    if (beforeLaunch) {
        auto hook = beforeLaunch();
        co_await std::move(hook);
    }

    auto state = std::make_shared<LaunchState>(std::move(exe), std::move(args), stop, timeout);
    const runtime::Completion<Outcome> done;
    state->continuation = done;
    // Runs at once when already cancelled; there is no child yet, so it only marks the run.
    const auto registration = cancel.onCancel([state] {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        stopChild(state);
    });

    std::thread([state, holding = std::move(holding), beforeDeadline]() mutable {
        work(state, std::move(holding), std::move(beforeDeadline));
    }).detach();

    auto waiting = done.wait();
    Outcome outcome = co_await waiting;
    cancel.unregister(registration);
    co_return outcome;
}

} // namespace

QCoro::Task<Outcome> CancellableCommand::run(QString exe, QStringList args, double timeout,
                                             StopPolicy stop,
                                             std::optional<RecoveryLockHandle> holding,
                                             runtime::CancellationToken cancel) const {
    return runCommand(beforeLaunch, beforeDeadline, std::move(exe), std::move(args), timeout, stop,
                      std::move(holding), std::move(cancel));
}

} // namespace wyndlark
