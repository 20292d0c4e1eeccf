#pragma once

#include "platform/RunningApplication.h"
#include "runtime/Clock.h"
#include "runtime/Completion.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark {

namespace platform {
class ApplicationExitWatch;
}

// One polite termination of some applications and the wait for them to end. Lives for one wait.
// Main thread.
class ApplicationTerminationWaiter final : public QObject {
    Q_OBJECT

public:
    ApplicationTerminationWaiter(runtime::Clock& clock,
                                 std::vector<platform::RunningApplication> applications);
    ~ApplicationTerminationWaiter() override;

    // Asks every application that still runs to quit, as a person choosing Quit does (never by
    // force), and waits until all have ended (true) or `timeout` has passed (false). True at
    // once, sending nothing, when none still runs.
    [[nodiscard]] QCoro::Task<bool> terminateAndWait(runtime::Seconds timeout);

private:
    // Only the first call counts.
    void finish(bool allTerminated);

    runtime::Clock& m_clock;
    std::vector<platform::RunningApplication> m_applications;
    QSet<qint32> m_pending;
    std::unique_ptr<platform::ApplicationExitWatch> m_observer;
    std::optional<runtime::TimerId> m_timer;
    std::optional<runtime::Completion<bool>> m_continuation;
};

} // namespace wyndlark
