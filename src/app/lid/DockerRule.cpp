#include "app/lid/DockerRule.h"
#include "runtime/posix/ErrnoText.h"

#include "app/process/Shell.h"
#include "app/state/OwnerOnlyError.h"
#include "platform/PlatformRoot.h"
#include "runtime/Log.h"
#include "runtime/posix/HomeFolder.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace wyndlark {

namespace {

using ProbeResult = DockerRule::ProbeResult;

// Both arguments are taken by value, so the coroutine frame owns them once the calling closure is
// gone.
QCoro::Task<ProbeResult> runProbe(std::optional<QString> docker, QString socketPath) {
    QString executable;
    if (docker) {
        executable = *docker;
    } else {
        // Searched afresh on every probe, so a client installed after start-up is found by the
        // next check.
        const QStringList candidates = DockerRule::dockerCandidates();
        const auto found = Shell::locate(candidates);
        if (!found) {
            // A missing client is reported as a launch failure whose text names every place
            // searched, in search order.
            co_return ProbeResult{
                std::unexpected(DockerProbeError(CommandError(ShellError::launchFailed(
                    QStringLiteral("docker"),
                    QStringLiteral("not found in ") + candidates.join(QStringLiteral(", "))))))};
        }
        executable = *found;
    }
    // The socket is checked before the command runs, so a missing path or one that is not a socket
    // is never handed to docker as its host.
    const auto host = DockerRule::verifiedDesktopHost(socketPath);
    if (!host) {
        co_return ProbeResult{std::unexpected(DockerProbeError(host.error()))};
    }
    // The application's own environment, standard input from the null device, and no shell.
    auto running = Shell::run(
        executable, {QStringLiteral("--host"), *host, QStringLiteral("ps"), QStringLiteral("-q")},
        DockerRule::kCommandTimeout);
    const auto result = co_await running;
    // A launch failure or an overrun time-out arrives here as the error of `result`.
    if (!result) {
        co_return ProbeResult{std::unexpected(DockerProbeError(result.error()))};
    }
    // A nonzero exit gives no answer rather than "busy"; the error keeps the command text, its
    // status and its error output for the log.
    if (result->status != 0) {
        co_return ProbeResult{std::unexpected(DockerProbeError(
            SleepGuardError{QStringLiteral("docker --host ") + *host + QStringLiteral(" ps -q"),
                            result->status, result->standardError}))};
    }
    // Only white space means no container: anything else printed counts as one.
    co_return ProbeResult{result->standardOutput.trimmed().isEmpty()};
}

// The cheap config test and the group lookup come first, so the docker command runs only when the
// rule is on and the freezer returned a group.
QCoro::Task<std::optional<FreezeGroup>> firstCheck(Freezing* freezer, DockerRule::Probe probe,
                                                   Config config) {
    if (!config.dockerRule) {
        co_return std::nullopt;
    }
    // Ordinary lid-close freezing keeps Docker Desktop out through the denylist; here it is asked
    // for by name.
    auto groups = freezer->groupsWithoutDenylist(
        QStringList{QString::fromLatin1(DockerRule::kDesktopBundleId)}, config);
    // An empty list ends the check before any command runs.
    if (groups.empty()) {
        co_return std::nullopt;
    }
    auto checking = probe();
    const ProbeResult result = co_await checking;
    if (!result.idle) {
        Log::error(QStringLiteral("docker rule: first check failed, Docker left alone: ") +
                   result.idle.error().description());
        co_return std::nullopt;
    }
    if (!*result.idle) {
        Log::info(QStringLiteral("docker rule: first check found containers running, Docker left "
                                 "alone"));
        co_return std::nullopt;
    }
    Log::info(QStringLiteral("docker rule: first check found no running container"));
    // The freezer was asked for a single bundle id, so the first group is the one wanted.
    co_return std::move(groups.front());
}

// Reads the probe's answer exactly as the first check does; only the log text and the bool result
// differ.
QCoro::Task<bool> secondCheck(DockerRule::Probe probe) {
    auto checking = probe();
    const ProbeResult result = co_await checking;
    if (!result.idle) {
        Log::error(QStringLiteral("docker rule: second check failed, Docker left alone: ") +
                   result.idle.error().description());
        co_return false;
    }
    if (!*result.idle) {
        Log::info(QStringLiteral("docker rule: second check found containers running, Docker left "
                                 "alone"));
        co_return false;
    }
    Log::info(QStringLiteral("docker rule: second check found no running container"));
    co_return true;
}

} // namespace

// The freezer is only borrowed, so it must outlive this rule and every copy of it.
DockerRule::DockerRule(Freezing& freezer, Probe probe)
    : m_freezer(&freezer)
    , m_probe(std::move(probe)) {}

// The checks run in coroutines of their own over copies, so that a check still running when its
// caller stops waiting (and drops this rule) has all it needs.
QCoro::Task<std::optional<FreezeGroup>> DockerRule::idleDockerGroup(Config config) const {
    return firstCheck(m_freezer, m_probe, std::move(config));
}

QCoro::Task<bool> DockerRule::isStillIdle() const {
    return secondCheck(m_probe);
}

DockerRule::Probe DockerRule::makeProbe(std::optional<QString> docker, QString socketPath) {
    // The closure owns its copies and hands runProbe fresh copies on every call, so one probe can
    // be run any number of times.
    return [docker = std::move(docker), socketPath = std::move(socketPath)] {
        return runProbe(docker, socketPath);
    };
}

DockerRule::Probe DockerRule::liveProbe() {
    // The socket path is fixed when the probe is made; the client is still searched for at each
    // call.
    return makeProbe(std::nullopt, desktopSocket());
}

std::expected<QString, DockerEndpointError>
DockerRule::verifiedDesktopHost(const QString& socketPath) {
    struct stat info {};
    // The item itself: a link at the path is not followed, so it is not a socket.
    if (::lstat(QFile::encodeName(socketPath).constData(), &info) != 0) {
        // Any lstat failure, whatever its errno, is reported as "not found" with the errno's text
        // in brackets.
        return std::unexpected(DockerEndpointError{
            socketPath, QStringLiteral("not found (") + runtime::posix::errnoText(errno) + u')'});
    }
    // A regular file, a folder or a link at the path fails here, since lstat described the item
    // itself.
    if (!S_ISSOCK(info.st_mode)) {
        return std::unexpected(
            DockerEndpointError{socketPath, QStringLiteral("not a Unix socket")});
    }
    return QStringLiteral("unix://") + socketPath;
}

QStringList DockerRule::dockerCandidates() {
    // The system's locations lie in the machine; the user's own copy in the home folder.
    return {
        platform::path(QStringLiteral("/usr/local/bin/docker")),
        platform::path(QStringLiteral("/opt/homebrew/bin/docker")),
        runtime::posix::joinPath(runtime::posix::homeFolder(),
                                 QStringLiteral(".docker/bin/docker")),
        platform::path(QStringLiteral("/Applications/Docker.app/Contents/Resources/bin/docker"))};
}

// Built from the home folder at each call, not cached.
QString DockerRule::desktopSocket() {
    return runtime::posix::joinPath(runtime::posix::homeFolder(),
                                    QStringLiteral(".docker/run/docker.sock"));
}

} // namespace wyndlark
