/*
 * Runs the simulated machine's launchd. start() takes an exclusive lock so that one supervisor
 * serves a root, watches the agents folder, the sim folder and the service-management file, and
 * calls rescan() on each change. rescan() compares the jobs wantedJobs() reads with the running
 * ones by key and load id, retiring those gone or changed and adding the new ones. A retired job
 * waits in m_ending until finished() sees its process end; stop() retires all jobs and emits
 * stopped once m_ending is empty. recordStatus() writes agents' pids, runs and last exits back to
 * their domain.
 */
#include "platform/sim/LaunchdSupervisor.h"

#include "platform/PropertyListSerialization.h"
#include "platform/StateFile.h"
#include "platform/machine/LaunchdDomain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wyndlark::platform::sim {

namespace {

// The registrations the simulated service-management framework keeps (see AppService).
QString serviceManagementFile(const QString& root) {
    return root + QStringLiteral("/sim/service-management.json");
}

// A daemon registration runs only when its status field is exactly this value.
constexpr std::int64_t kEnabled = 1;

void signalGroup(QProcess* process, int signal) {
    const qint64 pid = process->processId();
    // Without this check, a pid of 0, given while no process runs, would become kill(0, ...),
    // which signals the supervisor's own process group.
    if (pid > 0) {
        // The job leads its own group; its children go with it, as launchd ends them.
        ::kill(-static_cast<pid_t>(pid), signal);
    }
}

} // namespace

LaunchdSupervisor::LaunchdSupervisor(QString root, uid_t uid, QProcessEnvironment own,
                                     QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_uid(uid)
    , m_own(std::move(own))
    , m_agentDomain(QStringLiteral("gui/") + QString::number(uid)) {
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &LaunchdSupervisor::rescan);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &LaunchdSupervisor::rescan);
}

LaunchdSupervisor::~LaunchdSupervisor() {
    // Whatever still runs (the event loop ended before stop() finished) must not outlive us.
    const auto end = [](const std::unique_ptr<Job>& job) {
        // Each job still running gets SIGKILL on its group and up to one second to be reaped.
        if (job->process && job->process->state() != QProcess::NotRunning) {
            signalGroup(job->process, SIGKILL);
            job->process->waitForFinished(1000);
        }
    };
    for (const auto& [key, job] : m_jobs) {
        end(job);
    }
    for (const auto& job : m_ending) {
        end(job);
    }
}

std::expected<void, QString> LaunchdSupervisor::start() {
    if (!QFileInfo(m_root + QStringLiteral("/sim")).isDir()) {
        return std::unexpected(QStringLiteral("no simulated machine at ") + m_root +
                               QStringLiteral(": run wyndlark-sim init"));
    }
    const QString agents = LaunchdDomain(m_root, m_agentDomain).folder();
    if (!QDir().mkpath(agents)) {
        return std::unexpected(QStringLiteral("could not create ") + agents);
    }
    const QByteArray lockPath = QFile::encodeName(m_root + QStringLiteral("/sim/launchd.lock"));
    // O_CLOEXEC keeps the descriptor, and so the lock, out of the jobs' processes; the lock lasts
    // as long as m_lock stays open. With LOCK_NB, flock fails at once instead of waiting while
    // another supervisor holds the lock.
    m_lock = UniqueFd(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!m_lock.isValid() || ::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return std::unexpected(QStringLiteral("launchd already runs for ") + m_root);
    }
    auto link = RootLink::make(m_root);
    if (!link) {
        return std::unexpected(link.error());
    }
    m_rootLink.emplace(std::move(*link));
    // The sim folder is watched so that a service-management file created later triggers rescan(),
    // which then watches the file itself.
    m_watcher.addPath(agents);
    m_watcher.addPath(m_root + QStringLiteral("/sim"));
    if (QFileInfo::exists(serviceManagementFile(m_root))) {
        m_watcher.addPath(serviceManagementFile(m_root));
    }
    rescan();
    return {};
}

std::expected<std::map<QString, LaunchdSupervisor::Wanted>, QString>
LaunchdSupervisor::wantedJobs() const {
    std::map<QString, Wanted> wanted;
    const LaunchdDomain domain(m_root, m_agentDomain);
    auto agents = domain.jobs();
    if (!agents) {
        return std::unexpected(agents.error().text);
    }
    for (auto& loaded : *agents) {
        // Agent keys start with gui/UID and daemon keys with system/, so the two kinds never share
        // a key.
        const QString key = m_agentDomain + u'/' + loaded.job.label;
        wanted.emplace(key, Wanted{std::move(loaded.job), loaded.loadId, true});
    }
    const auto registrations = StateFile::readObject(serviceManagementFile(m_root));
    if (!registrations) {
        return std::unexpected(registrations.error());
    }
    const QJsonObject daemons =
        registrations->value_or(QJsonObject()).value(QStringLiteral("daemons")).toObject();
    for (auto it = daemons.begin(); it != daemons.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        // toInteger gives 0 for a missing or non-numeric status, so such entries are skipped.
        if (entry.value(QStringLiteral("status")).toInteger() != kEnabled) {
            continue;
        }
        const QString bundle = entry.value(QStringLiteral("bundle")).toString();
        const QString plistPath = entry.value(QStringLiteral("plist")).toString();
        // A daemon whose property list is gone or broken is not run, as launchd skips it.
        const auto bytes = StateFile::read(plistPath);
        if (!bytes || !*bytes) {
            continue;
        }
        const auto plist = PropertyListSerialization::propertyList(**bytes);
        const auto* dictionary = plist ? plist->as<PropertyListValue::Dictionary>() : nullptr;
        auto job = dictionary ? LaunchdJob::fromPlist(*dictionary, bundle)
                              : std::expected<LaunchdJob, QString>(std::unexpected(QString()));
        if (!job) {
            continue;
        }
        const QString key = QStringLiteral("system/") + job->label;
        // The load id joins the bundle and the property list path, so re-registering with a
        // different one replaces the job. emplace keeps the first entry when two daemons share a
        // label.
        wanted.emplace(key, Wanted{std::move(*job), bundle + u'\n' + plistPath, false});
    }
    return wanted;
}

void LaunchdSupervisor::rescan() {
    if (m_stopping) {
        return;
    }
    // A file that was replaced by a rename is no longer watched; watch what is there now.
    if (QFileInfo::exists(serviceManagementFile(m_root)) &&
        !m_watcher.files().contains(serviceManagementFile(m_root))) {
        m_watcher.addPath(serviceManagementFile(m_root));
    }
    auto found = wantedJobs();
    if (!found) {
        // What runs keeps running until the machine's jobs can be read again.
        emit note(QStringLiteral("could not read the jobs: ") + found.error());
        return;
    }
    std::map<QString, Wanted> wanted = std::move(*found);
    // it is advanced before retire() erases its key, which keeps the iterator valid. A job whose
    // load id matches stays and is removed from wanted, so only new or changed jobs are added
    // below. A changed job's old process may still be ending in m_ending while the new one starts.
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        const auto found = wanted.find(it->first);
        if (found != wanted.end() && found->second.loadId == it->second->loadId) {
            wanted.erase(found);
            ++it;
            continue;
        }
        const QString key = it->first;
        ++it;
        retire(key);
    }
    for (auto& [key, job] : wanted) {
        add(key, std::move(job));
    }
}

void LaunchdSupervisor::add(const QString& key, Wanted wanted) {
    auto job = std::make_unique<Job>();
    job->key = key;
    job->definition = std::move(wanted.definition);
    job->loadId = std::move(wanted.loadId);
    job->isAgent = wanted.isAgent;
    // The Job lives on the heap, so raw stays valid when its unique_ptr later moves to m_ending;
    // the timer and launch lambdas rely on that.
    Job* raw = job.get();
    m_jobs.emplace(key, std::move(job));
    emit note(QStringLiteral("loaded ") + key);
    if (raw->isAgent && raw->definition.startInterval) {
        raw->interval = std::make_unique<QTimer>();
        // StartInterval is in seconds; 300 becomes a 300000 ms timer.
        raw->interval->setInterval(static_cast<int>(*raw->definition.startInterval * 1000));
        connect(raw->interval.get(), &QTimer::timeout, this, [this, raw] {
            // launchd skips a tick while the job still runs.
            if (!raw->process) {
                launch(*raw);
            }
        });
        raw->interval->start();
    }
    // Daemons start at once; agents start here only when RunAtLoad is set.
    if (!raw->isAgent || raw->definition.runAtLoad) {
        launch(*raw);
    }
    recordStatus(*raw);
}

void LaunchdSupervisor::launch(Job& job) {
    // Checking process keeps each job to one run at a time, and retired jobs or a stopping
    // supervisor start nothing.
    if (job.retired || m_stopping || job.process) {
        return;
    }
    auto* process = new QProcess(this);
    job.process = process;
    const LaunchdJob& definition = job.definition;
    process->setProgram(definition.resolvedProgram(*m_rootLink));
    // QProcess builds argv[0] from the program, so the first resolved argument is left out.
    process->setArguments(definition.resolvedArguments(*m_rootLink).mid(1));
    // Agents run with this user's uid and the supervisor's own environment, with WYNDLARK_HOME in
    // the list given to environment(). Daemons get uid 0 and an empty base environment.
    process->setProcessEnvironment(
        job.isAgent
            ? definition.environment(m_root, m_uid, m_own, {QStringLiteral("WYNDLARK_HOME")})
            : definition.environment(m_root, 0, QProcessEnvironment(), {}));
    process->setWorkingDirectory(QStringLiteral("/"));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(
        definition.standardOutPath.isEmpty() ? QProcess::nullDevice() : definition.standardOutPath,
        QIODevice::Append);
    process->setStandardErrorFile(definition.standardErrorPath.isEmpty()
                                      ? QProcess::nullDevice()
                                      : definition.standardErrorPath,
                                  QIODevice::Append);
    // setsid() in the child makes it lead a new session and process group, which signalGroup()
    // relies on.
    process->setChildProcessModifier([] { ::setsid(); });
    Job* raw = &job;
    connect(process, &QProcess::finished, this,
            [this, raw](int exitCode, QProcess::ExitStatus status) {
                finished(raw, exitCode, status);
            });
    connect(process, &QProcess::errorOccurred, this, [this, raw](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            emit note(QStringLiteral("could not start ") + raw->key + QStringLiteral(": ") +
                      raw->process->errorString());
            // A program that could not start is treated as a normal exit with code 78. It is
            // recorded like any other exit and, for a daemon, retried the same way.
            finished(raw, 78, QProcess::NormalExit);
        }
    });
    // The run is counted before start(), so a failed start counts as a run too.
    ++job.runs;
    process->start();
    if (process->state() != QProcess::NotRunning) {
        emit note(QStringLiteral("started ") + job.key + QStringLiteral(" (pid ") +
                  QString::number(process->processId()) + u')');
    }
    recordStatus(job);
}

void LaunchdSupervisor::finished(Job* job, int exitCode, QProcess::ExitStatus status) {
    if (!job->process) {
        return;
    }
    // A crash is stored negated: exit code 11 with CrashExit becomes -11.
    job->lastExit = status == QProcess::CrashExit ? -exitCode : exitCode;
    // The job may be gone before the process object is: nothing of it may call back here.
    job->process->disconnect(this);
    job->process->deleteLater();
    job->process = nullptr;
    recordStatus(*job);
    if (!job->retired && !job->isAgent && !m_stopping) {
        // A daemon is kept available, but not restarted in a tight loop.
        job->restart = std::make_unique<QTimer>();
        job->restart->setSingleShot(true);
        connect(job->restart.get(), &QTimer::timeout, this, [this, job] { launch(*job); });
        job->restart->start(kThrottleSeconds * 1000);
    }
    // A retired job whose process just ended is freed here, and job must not be used after this;
    // checkStopped() may then emit stopped.
    std::erase_if(m_ending, [job](const std::unique_ptr<Job>& ending) {
        return ending.get() == job && !ending->process;
    });
    checkStopped();
}

void LaunchdSupervisor::retire(const QString& key) {
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end()) {
        return;
    }
    std::unique_ptr<Job> job = std::move(found->second);
    m_jobs.erase(found);
    job->retired = true;
    // Destroying the timers stops any further interval tick or restart of this job.
    job->interval.reset();
    job->restart.reset();
    emit note(QStringLiteral("unloaded ") + key);
    if (!job->process) {
        // A job with nothing running is destroyed when job goes out of scope.
        return;
    }
    QProcess* process = job->process;
    signalGroup(process, SIGTERM);
    // The timer is tied to process, so it is dropped if the process object is deleted before the
    // time-out.
    QTimer::singleShot(kExitTimeoutSeconds * 1000, process, [process] {
        if (process->state() != QProcess::NotRunning) {
            signalGroup(process, SIGKILL);
        }
    });
    m_ending.push_back(std::move(job));
}

void LaunchdSupervisor::recordStatus(const Job& job) const {
    // Only live agents have a status in their domain; daemons and retired jobs write nothing.
    if (!job.isAgent || job.retired) {
        return;
    }
    LaunchdDomain::Status status;
    status.loadId = job.loadId;
    if (job.process && job.process->processId() > 0) {
        status.pid = job.process->processId();
    }
    status.runs = job.runs;
    status.lastExit = job.lastExit;
    LaunchdDomain(m_root, m_agentDomain).setStatus(job.definition.label, status);
}

void LaunchdSupervisor::stop() {
    if (m_stopping) {
        return;
    }
    // The keys are copied first because retire() erases from m_jobs. m_stopping is set only
    // afterwards, and from then on rescan() and launch() do nothing.
    std::vector<QString> keys;
    for (const auto& [key, job] : m_jobs) {
        keys.push_back(key);
    }
    for (const QString& key : keys) {
        retire(key);
    }
    m_stopping = true;
    checkStopped();
}

void LaunchdSupervisor::checkStopped() {
    // With nothing left ending, stopped is emitted at once from stop(); otherwise the last
    // finished() emits it.
    if (m_stopping && m_ending.empty()) {
        emit stopped();
    }
}

} // namespace wyndlark::platform::sim
