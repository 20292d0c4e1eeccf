/*
 * Runs query commands through CommandRun under one fixed stop policy, and finds the first
 * executable file among candidate paths.
 */
#include "app/process/Shell.h"

#include "app/process/CommandRun.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace wyndlark {

QCoro::Task<std::expected<ShellResult, CommandError>>
Shell::run(QString exe, QStringList args, runtime::Seconds timeout, runtime::Clock& clock) {
    CommandRun::Request request;
    request.exe = std::move(exe);
    request.args = std::move(args);
    request.timeout = timeout;
    request.stop = StopPolicy::terminateThenKill();
    request.timeoutRule = CommandRun::TimeoutRule::deathBySignal;
    // Named, not a temporary in the co_await: g++ 12 can destroy those twice.
    auto running = CommandRun::run(clock, std::move(request));
    co_return co_await running;
}

std::optional<QString> Shell::locate(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        const QByteArray path = QFile::encodeName(candidate);
        // stat follows symbolic links. S_ISREG rules out directories, which can also pass the X_OK
        // test. access checks against the real user, so a candidate this process cannot run is
        // passed over.
        struct stat info {};
        if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(path.constData(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace wyndlark
