#include "app/process/Shell.h"

#include "app/process/ChildProcess.h"
#include "runtime/Spawn.h"
#include "runtime/posix/ErrnoText.h"

#include <QFile>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {

namespace {

constexpr double kKillAfterTerm = 1.0;

std::expected<ShellResult, CommandError> runBlocking(const QString& exe, const QStringList& args,
                                                     double timeout) {
    auto launched = ChildProcess::launch(exe, args);
    if (!launched) {
        return std::unexpected(
            ShellError::launchFailed(exe, runtime::posix::errnoText(launched.error())));
    }
    ChildProcess& child = **launched;

    // The watchdog's actions run on this thread, inside collect(), so plain locals suffice.
    bool watchdogFired = false;
    child.after(timeout, [&child, &watchdogFired] {
        if (!child.isRunning()) {
            return;
        }
        watchdogFired = true;
        child.sendSignal(SIGTERM);
        child.after(kKillAfterTerm, [&child] {
            if (child.isRunning()) {
                child.sendSignal(SIGKILL);
            }
        });
    });
    const ChildProcess::Ended ended = child.collect();

    // A child that handled SIGTERM and exited, or that died of a signal before the deadline,
    // finished on its own terms.
    if (watchdogFired && ended.bySignal) {
        return std::unexpected(ShellTimeoutError::timedOut(exe, timeout));
    }
    return ShellResult{ended.status, QString::fromUtf8(ended.standardOutput),
                       QString::fromUtf8(ended.standardError)};
}

} // namespace

QCoro::Task<std::expected<ShellResult, CommandError>> Shell::run(QString exe, QStringList args,
                                                                 double timeout) {
    // Named, not temporaries in the co_await: g++ 12 can destroy those twice.
    auto work = [exe, args, timeout] { return runBlocking(exe, args, timeout); };
    auto waiting = runtime::offMainThread(std::move(work));
    co_return co_await std::move(waiting);
}

std::optional<QString> Shell::locate(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        const QByteArray path = QFile::encodeName(candidate);
        struct stat info {};
        if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(path.constData(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace wyndlark
