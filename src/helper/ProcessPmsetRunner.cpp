/*
 * Runs pmset as a QProcess whose finished or failed-to-start signal fills a Completion that the
 * coroutine awaits. A shared stopped flag, set by the time-out timer, makes finished report
 * TimedOut instead of Exited. The process deletes itself later from those handlers. Both timers
 * use the process as their context object, so they are dropped once it is deleted.
 */
#include "helper/ProcessPmsetRunner.h"

#include "runtime/Completion.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <memory>

namespace wyndlark::helper {

namespace {

// Rounds up and clamps negatives to zero; e.g. 0.0004 s gives 1 ms and -3 s gives 0 ms.
std::chrono::milliseconds milliseconds(runtime::Seconds seconds) {
    return std::chrono::milliseconds(
        static_cast<long long>(std::ceil(std::max(seconds.count(), 0.0) * 1000.0)));
}

} // namespace

QCoro::Task<PmsetOutcome> ProcessPmsetRunner::run(QStringList arguments) {
    runtime::Completion<PmsetOutcome> done;
    // Deleted later by its own handlers: the outcome resumes the caller from inside a signal of
    // the process object, which must outlive that emission.
    auto* process = new QProcess;
    // Shared between the time-out timer, which sets it, and the finished handler, which reads it.
    auto stopped = std::make_shared<bool>(false);

    // A default-constructed environment is empty, so only these two variables reach the child.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProgram(m_executable);
    process->setArguments(arguments);
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);

    QObject::connect(process, &QProcess::finished, process,
                     [process, done, stopped](int exitCode, QProcess::ExitStatus) {
                         // Invalid UTF-8 becomes U+FFFD; for a child ended by a signal Qt reports
                         // the signal number as its exit code.
                         const QString output = QString::fromUtf8(process->readAll()).trimmed();
                         process->deleteLater();
                         done.set(*stopped ? PmsetOutcome(PmsetOutcome::TimedOut{})
                                           : PmsetOutcome(PmsetOutcome::Exited{exitCode, output}));
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, done](QProcess::ProcessError error) {
                         // Other errors, such as a crash, are followed by finished, which sets the
                         // outcome; only a failure to start ends without finished.
                         if (error == QProcess::FailedToStart) {
                             process->deleteLater();
                             done.set(PmsetOutcome::CouldNotRun{process->errorString()});
                         }
                     });
    process->start();

    // When start() has already reported a failure through the handler, done is set and no time-out
    // is armed.
    if (!done.isSet()) {
        const auto grace = milliseconds(m_killGrace);
        QTimer::singleShot(milliseconds(m_timeout), process, [process, stopped, grace] {
            // The child has already ended, so finished reports Exited and stopped stays false.
            if (process->state() == QProcess::NotRunning) {
                return;
            }
            *stopped = true;
            // terminate sends SIGTERM; kill follows only if the child is still running after the
            // grace period.
            process->terminate();
            QTimer::singleShot(grace, process, [process] {
                if (process->state() != QProcess::NotRunning) {
                    process->kill();
                }
            });
        });
    }
    auto outcome = done.wait();
    co_return co_await outcome;
}

} // namespace wyndlark::helper
