/*
 * Finds, stops, starts and waits for browser instances through the workspace's running
 * applications, per-process stat information and the open command. Each instance found records a
 * ProcessIdentity from ProcStat, so a later liveness check can tell the original process from a
 * new one that reused its pid. terminateAndWait hands the instances' applications to
 * ApplicationTerminationWaiter, launch runs open through m_runner, and waitUntilRunning polls
 * runningInstances every kPollInterval.
 */
#include "app/apps/WorkspaceBrowserProcesses.h"

#include "app/apps/ApplicationTerminationWaiter.h"
#include "app/process/ProcStat.h"
#include "app/process/Shell.h"
#include "app/process/SignalProcessControl.h"
#include "platform/PlatformRoot.h"
#include "platform/Workspace.h"
#include "runtime/Sleep.h"

#include <cmath>

namespace wyndlark {

namespace {

// A pid below 1, an unreadable stat, or a stat that shows the process exited gives no identity;
// otherwise the identity is tied to the current boot session.
std::optional<ProcessIdentity> identityOf(qint32 pid) {
    if (pid < 1) {
        return std::nullopt;
    }
    const auto stat = ProcStat::read(pid);
    if (!stat || stat->hasExited()) {
        return std::nullopt;
    }
    return stat->identity(SignalProcessControl::bootSession());
}

} // namespace

WorkspaceBrowserProcesses::WorkspaceBrowserProcesses(runtime::Clock& clock, CommandRunner runner)
    : m_clock(clock)
    , m_runner(std::move(runner)) {
    // The default runner captures clock by reference, so the clock must outlive this object, as
    // m_clock already requires.
    if (!m_runner) {
        m_runner = [&clock](QString exe, QStringList args, runtime::Seconds timeout) {
            return Shell::run(std::move(exe), std::move(args), timeout, clock);
        };
    }
}

std::vector<BrowserInstance> WorkspaceBrowserProcesses::runningInstances(const QString& bundleId) {
    std::vector<BrowserInstance> instances;
    for (const auto& application : platform::Workspace::runningApplications()) {
        if (application.bundleIdentifier != bundleId) {
            continue;
        }
        // The identity may be absent, and such an instance never counts as still running.
        instances.push_back({application.pid,
                             std::make_shared<const platform::RunningApplication>(application),
                             identityOf(application.pid)});
    }
    return instances;
}

bool WorkspaceBrowserProcesses::isRunning(bool terminated,
                                          const std::optional<ProcessIdentity>& recorded,
                                          qint32 pid) {
    // Without a recorded identity the pid alone is not trusted, since it may now belong to another
    // process.
    if (terminated || !recorded) {
        return false;
    }
    const auto now = identityOf(pid);
    return now && *now == *recorded;
}

bool WorkspaceBrowserProcesses::isStillRunning(const BrowserInstance& instance) {
    // An instance with no application handle is treated as gone.
    if (!instance.process) {
        return false;
    }
    return isRunning(!instance.process->isStillRunning(), instance.identity, instance.pid);
}

QCoro::Task<bool>
WorkspaceBrowserProcesses::terminateAndWait(std::vector<BrowserInstance> instances,
                                            runtime::Seconds timeout) {
    std::vector<platform::RunningApplication> applications;
    for (const auto& instance : instances) {
        // Instances without an application handle are left out of the wait.
        if (instance.process) {
            applications.push_back(*instance.process);
        }
    }
    ApplicationTerminationWaiter waiter(m_clock, std::move(applications));
    auto waiting = waiter.terminateAndWait(timeout);
    co_return co_await waiting;
}

QCoro::Task<std::expected<void, BrowserProcessError>>
WorkspaceBrowserProcesses::launch(QString bundleId, QStringList arguments) {
    // "open -b <bundleId> --args ..." hands the remaining arguments to the application it opens.
    const QStringList args =
        QStringList{QStringLiteral("-b"), bundleId, QStringLiteral("--args")} + arguments;
    auto running = m_runner(platform::path(QStringLiteral("/usr/bin/open")), args, kOpenTimeout);
    const auto result = co_await running;
    if (!result) {
        co_return std::unexpected(BrowserProcessError{result.error().description()});
    }
    // A non-zero exit reports open's trimmed standard error, or the status when that error is
    // empty.
    if (result->status != 0) {
        const QString message = result->standardError.trimmed();
        co_return std::unexpected(BrowserProcessError{
            message.isEmpty()
                ? QStringLiteral("open exited with status ") + QString::number(result->status)
                : message});
    }
    co_return std::expected<void, BrowserProcessError>{};
}

QCoro::Task<std::optional<bool>>
WorkspaceBrowserProcesses::waitUntilRunning(QString bundleId, runtime::Seconds timeout,
                                            runtime::CancellationToken cancel) {
    // For example, a 1 s timeout at 0.25 s gives 4 sleeps, so 5 checks; 0.3 s rounds up to 2
    // sleeps, and a zero timeout checks once.
    const int sleeps = static_cast<int>(std::ceil(timeout / kPollInterval));
    for (int slept = 0;; ++slept) {
        if (!runningInstances(bundleId).empty()) {
            co_return true;
        }
        if (slept >= sleeps) {
            co_return false;
        }
        auto sleeping = runtime::sleep(m_clock, kPollInterval, cancel);
        // A sleep that reports it did not finish ends the wait with nullopt, which is kept apart
        // from false for a timeout.
        if (!co_await sleeping) {
            co_return std::nullopt;
        }
    }
}

} // namespace wyndlark
