/*
 * Keeps one JSON file per installed application and one per launched instance, named by its pid,
 * in the LaunchedApplication state folder. launch finds the installed command, takes an exclusive
 * lock on that folder, and returns a live recorded instance when there is one. Otherwise it forks
 * and execs the command detached and records the new pid with its start ticks. Records of ended
 * processes are pruned only during launch; quit and describe read without pruning.
 */
#include "platform/machine/InstalledApplications.h"

#include "platform/LaunchedApplications.h"
#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "runtime/posix/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace wyndlark::platform {

namespace {

// Files are read and written by bundle identifier plus ".json" under "apps/installed".
SimState installed(const QString& root) {
    return SimState(QStringLiteral("apps/installed"), root);
}

SimState runningRecords(const QString& root) {
    return SimState(QString::fromLatin1(LaunchedApplication::kConcern), root);
}

// The live instances of `bundleId`; with `prune`, the records of ended processes are removed.
std::vector<LaunchedApplication> instancesIn(const QString& root, const QString& bundleId,
                                             bool prune) {
    std::vector<LaunchedApplication> found;
    const SimState records = runningRecords(root);
    const QStringList names =
        QDir(records.folder()).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : names) {
        const auto object = records.read(name);
        const auto application = object ? LaunchedApplication::fromJson(*object) : std::nullopt;
        // A record that cannot be read or parsed is treated like one for a process that has ended.
        if (!application || LaunchedApplications::isTerminated(*application)) {
            if (prune) {
                (void)records.remove(name);
            }
            continue;
        }
        if (application->bundleId == bundleId) {
            found.push_back(*application);
        }
    }
    return found;
}

// Serialises launches, so that two `open` runs at once never start two instances.
class LaunchLock {
public:
    // The lock lasts as long as the object and is released when m_fd closes.
    explicit LaunchLock(const QString& root) {
        const QString folder = runningRecords(root).folder();
        QDir().mkpath(folder);
        m_fd = UniqueFd(::open(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (m_fd.isValid()) {
            // Retries only when a signal interrupted flock; any other failure ends the loop
            // without the lock.
            while (::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }

private:
    UniqueFd m_fd;
};

// Starts `argv` detached; gives its pid or an error number. Everything the child needs is made
// before the fork: the child only calls what is safe between fork and exec.
std::expected<pid_t, int> startDetached(const QStringList& argv) {
    // `encoded` owns the bytes that `pointers` point into, so it must stay unchanged until execv.
    std::vector<QByteArray> encoded;
    for (const QString& word : argv) {
        encoded.push_back(QFile::encodeName(word));
    }
    std::vector<char*> pointers;
    for (QByteArray& word : encoded) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);

    // Close-on-exec on both ends: a successful exec closes the child's writer, so the parent reads
    // end of file, while a failed exec writes its errno.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return std::unexpected(errno);
    }
    const UniqueFd reader(report[0]);
    UniqueFd writer(report[1]);
    const pid_t pid = ::fork();
    if (pid < 0) {
        return std::unexpected(errno);
    }
    if (pid == 0) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // Nothing of the launcher's survives into the application.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(pointers[0], pointers.data());
        const int error = errno;
        (void)!::write(writer.get(), &error, sizeof error);
        ::_exit(127);
    }
    // The parent's writer must be closed, or read would never see end of file after a successful
    // exec.
    writer.reset();
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(reader.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    // A full errno means exec failed; the child has already exited with 127 and is reaped. Zero
    // bytes means exec succeeded, and that child is not waited for.
    if (got == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(pid, nullptr, 0);
        return std::unexpected(error);
    }
    return pid;
}

} // namespace

// "a.b.c" is valid; "", ".hidden", "a/b" and "a..b" are not.
bool InstalledApplications::isValidBundleId(const QString& bundleId) {
    return !bundleId.isEmpty() && !bundleId.startsWith(u'.') && !bundleId.contains(u'/') &&
           !bundleId.contains(QStringLiteral("..")) && !bundleId.contains(QChar(u'\0'));
}

std::expected<void, QString> InstalledApplications::install(const QString& root,
                                                            const Application& application) {
    if (!isValidBundleId(application.bundleId)) {
        return std::unexpected(QStringLiteral("not a bundle identifier: ") + application.bundleId);
    }
    // execv does not search PATH, so the executable needs an absolute path.
    if (application.command.isEmpty() || !application.command.front().startsWith(u'/')) {
        return std::unexpected(QStringLiteral("the command must start with an absolute path"));
    }
    return installed(root).write(
        application.bundleId + QStringLiteral(".json"),
        {{QStringLiteral("name"), application.name},
         {QStringLiteral("command"), QJsonArray::fromStringList(application.command)}});
}

std::optional<InstalledApplications::Application>
InstalledApplications::find(const QString& root, const QString& bundleId) {
    if (!isValidBundleId(bundleId)) {
        return std::nullopt;
    }
    const auto stored = installed(root).read(bundleId + QStringLiteral(".json"));
    if (!stored) {
        return std::nullopt;
    }
    // A missing name becomes an empty string, and command words that are not strings become empty
    // strings.
    Application application{bundleId, stored->value(QStringLiteral("name")).toString(), {}};
    for (const QJsonValue& word : stored->value(QStringLiteral("command")).toArray()) {
        application.command << word.toString();
    }
    // An empty command makes the application count as not installed.
    if (application.command.isEmpty()) {
        return std::nullopt;
    }
    return application;
}

std::expected<LaunchedApplication, InstalledApplications::LaunchError>
InstalledApplications::launch(const QString& root, const QString& bundleId,
                              const QStringList& arguments) {
    const auto application = find(root, bundleId);
    if (!application) {
        return std::unexpected(LaunchError{LaunchError::Kind::notInstalled, {}});
    }
    // Taken after find and held until return, so the check for a running instance, the start and
    // the record happen as one step for concurrent launches.
    const LaunchLock lock(root);
    if (const auto running = instancesIn(root, bundleId, true); !running.empty()) {
        return running.front();
    }
    const auto pid = startDetached(application->command + arguments);
    if (!pid) {
        return std::unexpected(
            LaunchError{LaunchError::Kind::failed,
                        QStringLiteral("could not launch %1: %2")
                            .arg(application->command.front(),
                                 QString::fromLocal8Bit(std::strerror(pid.error())))});
    }
    // Start ticks are read right after the start; a process already gone gives none and the launch
    // fails.
    const auto ticks = LaunchedApplications::startTicksOf(*pid);
    LaunchedApplication launched{*pid, bundleId, application->name, ticks.value_or(0)};
    if (!ticks) {
        return std::unexpected(LaunchError{LaunchError::Kind::failed,
                                           QStringLiteral("%1 ended at once").arg(bundleId)});
    }
    // The record file is named by pid, one per instance.
    if (auto recorded = runningRecords(root).write(QString::number(*pid) + QStringLiteral(".json"),
                                                   launched.toJson());
        !recorded) {
        return std::unexpected(LaunchError{LaunchError::Kind::failed, recorded.error()});
    }
    return launched;
}

int InstalledApplications::quit(const QString& root, const QString& bundleId) {
    int asked = 0;
    for (const auto& application : instancesIn(root, bundleId, false)) {
        // Counts only the instances that terminate reports as asked.
        asked += LaunchedApplications::terminate(application) ? 1 : 0;
    }
    return asked;
}

QStringList InstalledApplications::describe(const QString& root) {
    QStringList lines;
    const QStringList names = QDir(installed(root).folder())
                                  .entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // chopped(5) drops ".json" to get the bundle identifier.
        const QString bundleId = name.chopped(5);
        const auto application = find(root, bundleId);
        // Files whose name or content find rejects are left out.
        if (!application) {
            continue;
        }
        QStringList pids;
        for (const auto& instance : instancesIn(root, bundleId, false)) {
            pids << QString::number(instance.pid);
        }
        lines << QStringLiteral("application %1 (%2) %3")
                     .arg(bundleId, application->name,
                          pids.isEmpty() ? QStringLiteral("not running")
                                         : QStringLiteral("running pids [") +
                                               pids.join(QStringLiteral(", ")) + u']');
    }
    // With nothing installed, one line still reports it.
    if (lines.isEmpty()) {
        lines << QStringLiteral("applications none");
    }
    return lines;
}

} // namespace wyndlark::platform
