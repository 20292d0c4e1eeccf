#pragma once

#include "app/agents/AgentActivity.h"
#include "app/agents/AgentEventSource.h"
#include "app/agents/AgentIdleSession.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// Ends the session once the coding agents have been idle for the configured minutes. Activity
// is a transcript write, or a command an agent runs while the last transcript write (or the
// start of the watch) is less than 45 minutes old. Checks once a minute, the first a minute after
// the start, one check at a time. Main thread.
class AgentIdleWatcher final : public QObject {
    Q_OBJECT

public:
    using CommandRunning = std::function<bool()>;

    static constexpr runtime::Seconds kCheckInterval{60};
    // A running command keeps the session only this long after the last transcript write.
    static constexpr runtime::Seconds kCommandWindow{2700};

    // The session is held weakly: once it is gone the watcher does nothing.
    AgentIdleWatcher(std::weak_ptr<AgentIdleSession> manager, runtime::Clock& clock,
                     std::unique_ptr<AgentEventSource> events,
                     CommandRunning commandRunning = &AgentActivity::liveAgentRunsCommand,
                     QObject* parent = nullptr);
    ~AgentIdleWatcher() override;

    // Idempotent: starts the events and the check timer, and resets both times to now.
    void start();
    // Idempotent: stops the timer, the check and the events. The watcher can start again.
    void stop();

    // The configured idle minutes as used: 5 to 120.
    [[nodiscard]] static qint64 clampedIdleMinutes(qint64 configured);

private:
    void tick();
    void scheduleCheck();
    QCoro::Task<void> check(runtime::CancellationToken token);

    std::weak_ptr<AgentIdleSession> m_manager;
    runtime::Clock& m_clock;
    std::unique_ptr<AgentEventSource> m_events;
    CommandRunning m_commandRunning;
    runtime::WallTime m_lastActivity;
    runtime::WallTime m_lastTranscriptWrite;
    std::optional<runtime::TimerId> m_timer;
    // The check in progress: its cancellation, and a number that tells it whether it is still
    // the current one when it ends.
    std::optional<runtime::CancellationToken> m_check;
    quint64 m_checkGeneration = 0;
    bool m_running = false;
};

} // namespace wyndlark
