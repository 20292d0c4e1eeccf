#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace wyndlark::testkit {

// `wyndlark-sim launchd` running on a machine for as long as the object lives, with the home
// folder and state folder a test chose. Stopping it (or destroying the object) ends every job.
class RunningLaunchd {
public:
    RunningLaunchd(const QString& root, const QString& home, const QString& wyndlarkHome);
    ~RunningLaunchd();
    RunningLaunchd(const RunningLaunchd&) = delete;
    RunningLaunchd& operator=(const RunningLaunchd&) = delete;

    // Whether it started and runs the machine's jobs.
    [[nodiscard]] bool isRunning() const { return m_running; }
    // SIGTERM, then waits for it to end; its exit status, or -1 when it had to be killed.
    int stop();

private:
    // Its output goes to a file, so that a long test never fills a pipe nobody reads.
    QTemporaryDir m_outputDir;
    QProcess m_process;
    bool m_running = false;
};

} // namespace wyndlark::testkit
