/*
 * Starts the simulator tool's launchd command with the test's root and folders in its environment,
 * and writes its combined output to a file. It counts as running once that file says it is running
 * the jobs. stop ends it with SIGTERM, or kills it after 15 s.
 */
#include "support/RunningLaunchd.h"

#include "support/EventLoop.h"
#include "support/SimulatedMachine.h"

#include <QFile>
#include <csignal>

namespace wyndlark::testkit {

RunningLaunchd::RunningLaunchd(const QString& root, const QString& home,
                               const QString& wyndlarkHome) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WYNDLARK_PLATFORM_ROOT"), root);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("WYNDLARK_HOME"), wyndlarkHome);
    m_process.setProcessEnvironment(environment);
    const QString output = m_outputDir.filePath(QStringLiteral("launchd.out"));
    m_process.setStandardOutputFile(output);
    // Append keeps standard error from truncating what standard output already wrote to the same
    // file.
    m_process.setStandardErrorFile(output, QIODevice::Append);
    m_process.start(SimulatedMachine::simTool(), {QStringLiteral("launchd")});
    if (!m_process.waitForStarted()) {
        return;
    }
    // The predicate also ends the wait when the process exits, so the state check afterwards tells
    // a real start from an early exit.
    m_running = pumpUntil([&] {
                    QFile file(output);
                    return (file.open(QIODevice::ReadOnly) &&
                            file.readAll().contains("running the jobs")) ||
                           m_process.state() == QProcess::NotRunning;
                }) &&
                m_process.state() == QProcess::Running;
}

RunningLaunchd::~RunningLaunchd() {
    stop();
}

int RunningLaunchd::stop() {
    // Already ended: the earlier result is reported again, so the destructor's call after a manual
    // stop only repeats the status.
    if (m_process.state() == QProcess::NotRunning) {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace wyndlark::testkit
