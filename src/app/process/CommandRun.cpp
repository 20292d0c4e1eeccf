#include "app/process/CommandRun.h"
#include "runtime/posix/ErrnoText.h"

#include "app/process/ChildProcess.h"
#include "app/process/SignalProcessControl.h"
#include "app/state/OwnerOnlyError.h"
#include "runtime/Completion.h"
#include "runtime/MainThread.h"

#include <csignal>
#include <memory>
#include <vector>

namespace wyndlark {

namespace {

using Outcome = std::expected<ShellResult, CommandError>;

constexpr runtime::Seconds kKillAfterTerm{1.0};
// Time-outs this long or longer (or not a number) never fall due: 31 years outlast any child.
constexpr runtime::Seconds kNever{1e9};
const QString kLockReleased = QStringLiteral("the recovery lock it must hold was already released");

// One launched child and what has happened to it. It lives for as long as the child is watched,
// which can be longer than its caller waits (a child handed over under terminateOnly).
struct Run {
    Run(runtime::Clock& clock_, CommandRun::Request request_, std::unique_ptr<ChildProcess> child_)
        : clock(clock_)
        , request(std::move(request_))
        , child(std::move(child_)) {}

    runtime::Clock& clock;
    const CommandRun::Request request;
    const std::unique_ptr<ChildProcess> child;
    // The caller's answer; set once, at the child's end or at its hand-over.
    runtime::Completion<Outcome> answer;

    bool cancelled = false;
    bool timedOut = false;
    bool stopping = false;
    bool ended = false;
    std::vector<runtime::TimerId> timers;
    runtime::CancellationToken::Registration registration = 0;
    // Set when the child was handed over still running.
    std::shared_ptr<UnfinishedCommand> unfinished;
};

using WeakRun = std::weak_ptr<Run>;

// The child outlived its grace after SIGTERM: hand it to the caller, alive.
void handOver(Run& run) {
    if (run.ended || !run.child->isRunning()) {
        return;
    }
    const qint32 pid = run.child->pid();
    const ProcessLookup lookup = SignalProcessControl::processTableState(pid);
    std::optional<ProcessIdentity> identity;
    if (const ProcessSignalState* present = lookup.state()) {
        identity = present->identity;
    }
    run.unfinished = std::make_shared<UnfinishedCommand>(run.request.exe, run.request.args, pid,
                                                         std::move(identity));
    CommandStillRunningError error;
    error.command = run.unfinished;
    error.reason = run.cancelled ? CommandStillRunningError::Reason::cancelled()
                                 : CommandStillRunningError::Reason::timeout(run.request.timeout);
    error.grace = run.request.stop.grace();
    run.answer.set(std::unexpected(CommandError(std::move(error))));
}

void killIfRunning(Run& run) {
    if (!run.ended && run.child->isRunning()) {
        run.child->sendSignal(SIGKILL);
    }
}

// The first stop sends SIGTERM and arms the next step; a later one (a cancellation after the
// time-out) changes nothing, so SIGKILL still follows one second after the first SIGTERM.
void stop(const std::shared_ptr<Run>& run) {
    if (run->stopping || run->ended || !run->child->isRunning()) {
        return;
    }
    run->stopping = true;
    run->child->sendSignal(SIGTERM);
    const WeakRun weak = run;
    if (run->request.stop.kind() == StopPolicy::Kind::terminateThenKill) {
        run->timers.push_back(run->clock.schedule(kKillAfterTerm, [weak] {
            if (const auto alive = weak.lock()) {
                killIfRunning(*alive);
            }
        }));
    } else {
        run->timers.push_back(run->clock.schedule(run->request.stop.grace(), [weak] {
            if (const auto alive = weak.lock()) {
                handOver(*alive);
            }
        }));
    }
}

void deadline(const std::shared_ptr<Run>& run) {
    if (run->cancelled || run->ended || !run->child->isRunning()) {
        return;
    }
    run->timedOut = true;
    stop(run);
}

Outcome outcomeOf(const Run& run, const ChildProcess::Ended& ended) {
    const CommandRun::Request& request = run.request;
    if (run.cancelled) {
        return std::unexpected(CommandError::Cancelled{request.exe});
    }
    const bool timedOut =
        run.timedOut && (request.timeoutRule == CommandRun::TimeoutRule::anyEnd || ended.bySignal);
    if (timedOut) {
        return std::unexpected(ShellTimeoutError::timedOut(request.exe, request.timeout));
    }
    return ShellResult{ended.status, QString::fromUtf8(ended.standardOutput),
                       QString::fromUtf8(ended.standardError)};
}

void end(Run& run, const ChildProcess::Ended& ended) {
    run.ended = true;
    for (const runtime::TimerId timer : run.timers) {
        run.clock.cancel(timer);
    }
    run.request.cancel.unregister(run.registration);
    if (run.unfinished) {
        run.unfinished->markExited(ended.status);
    }
    // Ignored when the caller already has its answer (the child was handed over).
    run.answer.set(outcomeOf(run, ended));
}

void watch(const std::shared_ptr<Run>& run) {
    // The run keeps itself alive through its child's watch until the child has ended.
    run->child->watch([run](ChildProcess::Ended ended) { end(*run, ended); });
    const WeakRun weak = run;
    if (run->request.timeout < kNever) {
        run->timers.push_back(run->clock.schedule(run->request.timeout, [weak] {
            if (const auto alive = weak.lock()) {
                deadline(alive);
            }
        }));
    }
    run->registration = run->request.cancel.onCancel([weak] {
        // Runs are cancelled on the main thread, like everything else they are touched from.
        runtime::assertMainThread();
        if (const auto alive = weak.lock(); alive && !alive->ended) {
            alive->cancelled = true;
            stop(alive);
        }
    });
}

} // namespace

QCoro::Task<Outcome> CommandRun::run(runtime::Clock& clock, Request request) {
    runtime::assertMainThread();
    if (request.cancel.isCancelled()) {
        co_return std::unexpected(CommandError::Cancelled{request.exe});
    }
    UniqueFd lockCopy;
    if (request.holding) {
        lockCopy = request.holding->copyForChild();
        if (!lockCopy.isValid()) {
            co_return std::unexpected(ShellError::launchFailed(request.exe, kLockReleased));
        }
    }
    auto launched =
        ChildProcess::launch(request.exe, request.args, lockCopy.isValid() ? lockCopy.get() : -1);
    // The child has its own copy now. Ours must go on every path, or it would hold the recovery
    // lock for the life of this process.
    lockCopy.reset();
    request.holding.reset();
    if (!launched) {
        co_return std::unexpected(
            ShellError::launchFailed(request.exe, runtime::posix::errnoText(launched.error())));
    }

    auto run = std::make_shared<Run>(clock, std::move(request), std::move(*launched));
    watch(run);
    // Every child has a time-out: a process that ends meanwhile waits for the answer, so that
    // this coroutine and those awaiting it finish.
    const runtime::WorkerCount::Held awaited;
    auto waiting = run->answer.wait();
    Outcome outcome = co_await waiting;
    co_return outcome;
}

} // namespace wyndlark
