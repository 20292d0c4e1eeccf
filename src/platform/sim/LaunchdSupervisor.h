#pragma once

#include "platform/machine/LaunchdJob.h"
#include "platform/machine/RootLink.h"
#include "runtime/posix/UniqueFd.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace wyndlark::platform::sim {

// The simulated machine's launchd, as `wyndlark-sim launchd` runs it: it runs the helper daemons
// that the service-management framework registered (enabled ones, started at once and again
// ThrottleInterval after they exit, as a daemon with Mach services is kept available) and the
// agents loaded in the user's GUI domain (at load when RunAtLoad says so, then every
// StartInterval seconds unless a run is still going). Each job runs in a process group of its
// own, which is ended with SIGTERM, and SIGKILL after the exit time-out, when the job is booted
// out, unregistered, or the supervisor stops. Jobs run as the user who runs the supervisor: the
// simulation has no root.
class LaunchdSupervisor : public QObject {
    Q_OBJECT

public:
    static constexpr int kThrottleSeconds = 10;
    static constexpr int kExitTimeoutSeconds = 5;

    LaunchdSupervisor(QString root, uid_t uid, QProcessEnvironment own, QObject* parent = nullptr);
    ~LaunchdSupervisor() override;

    // Takes the machine's launchd (one supervisor per machine) and starts what is loaded.
    [[nodiscard]] std::expected<void, QString> start();
    // Ends every job; `stopped` is emitted once none is left running.
    void stop();

signals:
    void stopped();
    // One line for people about what a job did.
    void note(const QString& line);

private:
    struct Job {
        QString key;
        LaunchdJob definition;
        // What the job was loaded (or registered) as; a new load replaces the job.
        QString loadId;
        bool isAgent = true;
        QProcess* process = nullptr;
        std::unique_ptr<QTimer> interval;
        std::unique_ptr<QTimer> restart;
        qint64 runs = 0;
        std::optional<int> lastExit;
        // Booted out, unregistered or stopping: never started again.
        bool retired = false;
    };

    struct Wanted {
        LaunchdJob definition;
        QString loadId;
        bool isAgent = true;
    };

    void rescan();
    // Fails with a text for people when the machine's jobs cannot be read.
    [[nodiscard]] std::expected<std::map<QString, Wanted>, QString> wantedJobs() const;
    void add(const QString& key, Wanted wanted);
    void launch(Job& job);
    void retire(const QString& key);
    void finished(Job* job, int exitCode, QProcess::ExitStatus status);
    void recordStatus(const Job& job) const;
    void checkStopped();

    QString m_root;
    // The root as jobs' arguments name it; made by start().
    std::optional<RootLink> m_rootLink;
    uid_t m_uid;
    QProcessEnvironment m_own;
    QString m_agentDomain;
    UniqueFd m_lock;
    bool m_stopping = false;
    QFileSystemWatcher m_watcher;
    std::map<QString, std::unique_ptr<Job>> m_jobs;
    // Jobs replaced or retired whose process has not ended yet.
    std::vector<std::unique_ptr<Job>> m_ending;
};

} // namespace wyndlark::platform::sim
