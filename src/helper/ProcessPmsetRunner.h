#pragma once

#include "helper/PmsetRunning.h"
#include "runtime/Clock.h"

#include <QString>

namespace wyndlark::helper {

// Runs pmset as a child with a fixed, minimal environment (PATH and LC_ALL only; nothing of the
// daemon's own), standard input from the null device, and standard output and error merged.
// A child still running at `timeout` is asked to stop with SIGTERM and killed `killGrace` later;
// its outcome is then `timedOut`, however it ended.
class ProcessPmsetRunner final : public PmsetRunning {
public:
    ProcessPmsetRunner(QString executable, runtime::Seconds timeout,
                       runtime::Seconds killGrace = runtime::Seconds(2.0))
        : m_executable(std::move(executable))
        , m_timeout(timeout)
        , m_killGrace(killGrace) {}

    [[nodiscard]] const QString& executable() const { return m_executable; }
    [[nodiscard]] runtime::Seconds timeout() const { return m_timeout; }

    // Main thread only (the child is watched by the thread's event loop).
    [[nodiscard]] QCoro::Task<PmsetOutcome> run(QStringList arguments) override;

private:
    QString m_executable;
    runtime::Seconds m_timeout;
    runtime::Seconds m_killGrace;
};

} // namespace wyndlark::helper
