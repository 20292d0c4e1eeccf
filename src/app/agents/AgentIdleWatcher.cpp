/*
 * Tracks the last agent activity and ends the session once it is older than the clamped idle
 * threshold. start sets both times to now, subscribes to the event source (each batch refreshes
 * both times) and schedules the first tick. Each tick schedules the next one and then asks for a
 * check. stop cancels the timer, the check and the events. Only one check runs at a time: m_check
 * holds its token, and m_checkGeneration tells a finishing check whether it is still current.
 * Callbacks hold a QPointer, so they do nothing once the watcher is destroyed.
 */
#include "app/agents/AgentIdleWatcher.h"

#include "runtime/Log.h"
#include "runtime/Spawn.h"
#include "runtime/Text.h"

#include <QPointer>
#include <algorithm>

namespace wyndlark {

AgentIdleWatcher::AgentIdleWatcher(std::weak_ptr<AgentIdleSession> manager, runtime::Clock& clock,
                                   std::unique_ptr<AgentEventSource> events,
                                   CommandRunning commandRunning, QObject* parent)
    : QObject(parent)
    , m_manager(std::move(manager))
    , m_clock(clock)
    , m_events(std::move(events))
    , m_commandRunning(std::move(commandRunning))
    , m_lastActivity(clock.now())
    , m_lastTranscriptWrite(m_lastActivity) {}

AgentIdleWatcher::~AgentIdleWatcher() {
    stop();
}

qint64 AgentIdleWatcher::clampedIdleMinutes(qint64 configured) {
    // For example 3 becomes 5, 200 becomes 120, and 30 stays 30.
    return std::clamp<qint64>(configured, 5, 120);
}

void AgentIdleWatcher::start() {
    if (m_running) {
        return;
    }
    m_running = true;
    m_lastActivity = m_clock.now();
    m_lastTranscriptWrite = m_lastActivity;

    const QPointer<AgentIdleWatcher> self(this);
    m_events->start([self] {
        if (self) {
            self->m_lastActivity = self->m_clock.now();
            self->m_lastTranscriptWrite = self->m_lastActivity;
        }
    });
    m_timer = m_clock.schedule(kCheckInterval, [self] {
        if (self) {
            self->tick();
        }
    });

    const auto manager = m_manager.lock();
    // The minutes only feed the log line; 0 when the session is already gone.
    const qint64 minutes = manager ? clampedIdleMinutes(manager->config().agentIdleMinutes) : 0;
    Log::info(QStringLiteral("agent mode: watching, ends after ") + QString::number(minutes) +
              QStringLiteral(" min idle"));
}

void AgentIdleWatcher::stop() {
    if (!m_running) {
        return;
    }
    m_running = false;
    if (m_timer) {
        m_clock.cancel(*m_timer);
        m_timer.reset();
    }
    if (m_check) {
        m_check->cancel();
        m_check.reset();
        // Bumping the generation stops the cancelled check's coroutine from clearing m_check
        // later, which could otherwise clear a check started after a restart.
        ++m_checkGeneration;
    }
    m_events->stop();
}

void AgentIdleWatcher::tick() {
    // Repeats every interval from the tick, whatever the check does.
    const QPointer<AgentIdleWatcher> self(this);
    // Scheduled before the check, so the one-minute cadence holds even while a check awaits the
    // end of the session.
    m_timer = m_clock.schedule(kCheckInterval, [self] {
        if (self) {
            self->tick();
        }
    });
    scheduleCheck();
}

void AgentIdleWatcher::scheduleCheck() {
    // A check still running (one that waits for the end of the session) takes this tick too.
    if (m_check) {
        return;
    }
    const runtime::CancellationToken token;
    m_check = token;
    const quint64 generation = ++m_checkGeneration;
    const QPointer<AgentIdleWatcher> self(this);
    runtime::spawn([self, token, generation]() -> QCoro::Task<void> {
        if (self) {
            auto checking = self->check(token);
            co_await checking;
        }
        // Only the current check clears m_check; a stale one leaves it to its successor.
        if (self && self->m_checkGeneration == generation) {
            self->m_check.reset();
        }
    });
}

QCoro::Task<void> AgentIdleWatcher::check(runtime::CancellationToken token) {
    const auto manager = m_manager.lock();
    if (!m_running || !manager || !manager->isActive() || token.isCancelled()) {
        co_return;
    }
    const Config config = manager->config();
    if (!config.endWhenAgentsIdle) {
        co_return;
    }
    const runtime::WallTime now = m_clock.now();
    // The process table is read only while a transcript write is recent enough to matter.
    if (now - m_lastTranscriptWrite < kCommandWindow && m_commandRunning()) {
        m_lastActivity = now;
        co_return;
    }
    const runtime::Seconds idle = now - m_lastActivity;
    // A setting of 30 gives a threshold of 1800 s, and a setting of 3 gives 300 s.
    const runtime::Seconds threshold(
        static_cast<double>(clampedIdleMinutes(config.agentIdleMinutes) * 60));
    if (idle < threshold) {
        co_return;
    }
    Log::info(QStringLiteral("agent mode: no agent activity for ") + text::truncated(idle.count()) +
              QStringLiteral(" s, ending the session"));
    // Awaited, so m_check stays set and later ticks start no new check until the ending completes.
    auto ending = manager->endForIdleAgents();
    co_await ending;
}

} // namespace wyndlark
