/*
 * Tracks which running Chromium browsers lack the anti-throttling switches and relaunches one on
 * request. scan reads each matching application's command line through the ArgumentReader and
 * stores statuses that throttledBrowsers filters. relaunchUnthrottled runs a fixed sequence on the
 * BrowserProcessControlling: list instances, read the first one's arguments, quit all, confirm
 * none remain, launch with the switches plus the kept arguments, and wait for a start. Both tasks
 * hold a QPointer to this object because it can be destroyed while they are suspended.
 */
#include "app/apps/BrowserThrottle.h"

#include "app/apps/ChromiumFlags.h"
#include "app/apps/ProcessCommandLine.h"
#include "app/apps/WorkspaceBrowserProcesses.h"
#include "app/process/RunningApp.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

#include <QPointer>

namespace wyndlark {

BrowserThrottle::BrowserThrottle(runtime::Clock& clock, ArgumentReader readArgs,
                                 std::unique_ptr<BrowserProcessControlling> processes,
                                 QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_readArgs(std::move(readArgs))
    , m_processes(std::move(processes)) {
    // The default reader captures clock by reference, like m_clock.
    if (!m_readArgs) {
        m_readArgs = [&clock](qint32 pid) { return ProcessCommandLine::read(pid, clock); };
    }
    if (!m_processes) {
        m_processes = std::make_unique<WorkspaceBrowserProcesses>(clock);
    }
}

BrowserThrottle::~BrowserThrottle() = default;

// Keeps scan order, copying bundle id and name of each status not marked unthrottled.
std::vector<ThrottledBrowser> BrowserThrottle::throttledBrowsers() const {
    std::vector<ThrottledBrowser> throttled;
    for (const auto& status : m_statuses) {
        if (!status.unthrottled) {
            throttled.push_back({status.bundleId, status.name});
        }
    }
    return throttled;
}

QCoro::Task<std::vector<BrowserStatus>> BrowserThrottle::scan(Config config) {
    const QPointer<BrowserThrottle> self(this);
    const QStringList ids = ChromiumFlags::chromiumBundleIds(config);
    // A copy of the reader: the task may outlive this object between its reads.
    const ArgumentReader readArgs = m_readArgs;
    std::vector<BrowserStatus> found;
    // Only applications whose bundle id is in the configured Chromium list are read, one at a
    // time; a failed read is logged and that browser left out.
    for (const auto& application : RunningApp::running()) {
        if (!application.bundleId || !ids.contains(*application.bundleId)) {
            continue;
        }
        const QString& name = application.name;
        auto reading = readArgs(application.pid);
        const auto args = co_await reading;
        if (!args) {
            Log::error(QStringLiteral("browser throttle: could not read args of ") + name +
                       QStringLiteral(": ") + args.error().description());
            continue;
        }
        found.push_back(
            {*application.bundleId, name, application.pid, ChromiumFlags::hasBothFlags(*args)});
    }
    // If the object was destroyed during the reads, the list is returned but neither stored nor
    // logged.
    if (!self) {
        co_return found;
    }
    // Replaced wholesale, so a browser missing from this scan drops out of throttledBrowsers.
    m_statuses = found;
    const auto throttled = throttledBrowsers();
    if (!throttled.empty()) {
        QStringList names;
        for (const auto& browser : throttled) {
            names << browser.name;
        }
        Log::info(QStringLiteral("throttled browsers: ") + names.join(QStringLiteral(", ")));
    }
    co_return found;
}

QCoro::Task<RelaunchOutcome>
BrowserThrottle::relaunchUnthrottled(QString bundleId, runtime::CancellationToken cancel) {
    const QPointer<BrowserThrottle> self(this);
    // A reference into m_processes, so each use after an await comes after the self check.
    BrowserProcessControlling& processes = *m_processes;
    const ArgumentReader readArgs = m_readArgs;

    const std::vector<BrowserInstance> instances = processes.runningInstances(bundleId);
    if (instances.empty()) {
        Log::info(QStringLiteral("relaunch: ") + bundleId + QStringLiteral(" is not running"));
        co_return RelaunchOutcome::NotRunning{};
    }

    // Identity, then the arguments, then whether the process is still that one: nothing is quit
    // on arguments that may belong to another process.
    const BrowserInstance& first = instances.front();
    const QString pid = QString::number(first.pid);
    std::optional<QString> failure;
    QString args;
    // Without a start time the arguments are never read and the relaunch stops as ArgsUnreadable.
    if (!first.identity) {
        failure = QStringLiteral("the start time of pid ") + pid +
                  QStringLiteral(" could not be read to check them");
    } else {
        auto reading = readArgs(first.pid);
        const auto read = co_await reading;
        if (!self) {
            co_return RelaunchOutcome::Cancelled{};
        }
        if (!read) {
            failure = read.error().description();
        } else if (read->trimmed().isEmpty()) {
            failure = QStringLiteral("ps printed nothing for pid ") + pid;
        } else if (!processes.isStillRunning(first)) {
            failure = QStringLiteral("pid ") + pid +
                      QStringLiteral(" exited while they were read, or could not be checked");
        } else {
            args = *read;
        }
    }
    if (failure) {
        Log::error(QStringLiteral("relaunch: could not read args of ") + bundleId +
                   QStringLiteral(" (pid ") + pid + QStringLiteral("): ") + *failure +
                   QStringLiteral("; not quitting"));
        co_return RelaunchOutcome::ArgsUnreadable{*failure};
    }
    // Only the first instance's arguments are carried over; the others are quit without theirs.
    const QStringList preserved = ChromiumFlags::preservedArgs(args);

    auto quitting = processes.terminateAndWait(instances, kQuitTimeout);
    const bool allEnded = co_await quitting;
    if (!self) {
        co_return RelaunchOutcome::Cancelled{};
    }
    // Instances are listed again even when the wait reported success, and any that remain also
    // block the launch.
    const std::vector<BrowserInstance> remaining = processes.runningInstances(bundleId);
    if (!allEnded || !remaining.empty()) {
        QStringList pids;
        for (const auto& instance : remaining) {
            pids << QString::number(instance.pid);
        }
        Log::error(QStringLiteral("relaunch: ") + bundleId +
                   QStringLiteral(" still running after ") + text::truncated(kQuitTimeout.count()) +
                   QStringLiteral(" s (pids [") + pids.join(QStringLiteral(", ")) +
                   QStringLiteral("]); not launching"));
        co_return RelaunchOutcome::DidNotQuit{};
    }

    // The two required switches come first, then the preserved arguments.
    auto opening = processes.launch(bundleId, ChromiumFlags::required() + preserved);
    const auto opened = co_await opening;
    if (!self) {
        co_return RelaunchOutcome::Cancelled{};
    }
    if (!opened) {
        Log::error(QStringLiteral("open -b ") + bundleId + QStringLiteral(" failed: ") +
                   opened.error().description());
        co_return RelaunchOutcome::OpenFailed{opened.error().description()};
    }

    auto waiting = processes.waitUntilRunning(bundleId, kStartTimeout, cancel);
    const auto started = co_await waiting;
    // Absent means cancel fired during the wait; reported as Cancelled although the browser was
    // already opened.
    if (!started) {
        Log::info(QStringLiteral("relaunch: start check for ") + bundleId +
                  QStringLiteral(" cancelled after open returned; not reporting"));
        co_return RelaunchOutcome::Cancelled{};
    }
    if (*started) {
        Log::info(QStringLiteral("relaunched ") + bundleId + QStringLiteral(" unthrottled"));
        co_return RelaunchOutcome::Relaunched{};
    }
    Log::error(QStringLiteral("relaunch: ") + bundleId + QStringLiteral(" not running ") +
               text::truncated(kStartTimeout.count()) + QStringLiteral(" s after open returned"));
    co_return RelaunchOutcome::NotRunningAfterOpen{};
}

} // namespace wyndlark
