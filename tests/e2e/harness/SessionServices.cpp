/*
 * Wires one session's lid, power, brightness and agent-idle services to the session manager, and
 * tears them down again. start() builds the session's lid actions and floor driver, installs
 * manager, lid and power callbacks that all check m_lifetime, then takes one sample, runs the
 * floor rules once and checks the agent mode. Lid and power changes are spawned into the two
 * serial chains, so lid tasks run one at a time in order, and each floor run waits for the runs
 * queued before it. A lid task ends by queueing a floor run. stop() removes the callbacks, cancels
 * the timers and the token, and drops the per-session objects.
 */
#include "SessionServices.h"

#include "app/agents/TranscriptEvents.h"
#include "runtime/Log.h"
#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark {

SessionServices::SessionServices(Parts parts)
    : m_parts(std::move(parts)) {}

SessionServices::~SessionServices() {
    stop();
}

void SessionServices::start(SessionManager& manager) {
    // A second start while running is ignored, so the callbacks and the sampler's follow are never
    // installed twice.
    if (m_running) {
        return;
    }
    m_running = true;
    // A fresh token each start, since stop() left the previous one cancelled and tasks carrying it
    // would end at once.
    m_cancel = runtime::CancellationToken();
    m_session = std::make_shared<ManagerSession>(manager);
    m_lidActions =
        std::make_shared<LidActions>(m_session, m_parts.freezer, m_parts.docker, m_parts.audio,
                                     m_parts.display, m_parts.keyboard, &m_parts.sampler);
    m_floors.emplace(m_session, m_parts.notifier, nullptr);

    // The QPointer turns null when m_lifetime dies with this object, so callbacks left in the
    // manager, lid or power monitor return without touching `this`.
    const QPointer<QObject> guard(&m_lifetime);
    manager.setWillEnableLowPower([this, guard] {
        if (guard) {
            sampleIfLidOpen();
        }
    });
    manager.setResyncAfterCommand([this, guard](bool replayLid) {
        if (guard) {
            resyncAfterCommand(replayLid);
        }
    });
    m_parts.sampler.follow(m_session);

    m_parts.lid.setOnChange([this, guard](bool closed) {
        if (guard) {
            lidChanged(closed);
        }
    });
    m_parts.lid.start();
    // Read after the observer starts, so the first sample and the first floor run see the real lid
    // state instead of the default false.
    m_lidClosed = m_parts.lid.isClosed();
    sampleIfLidOpen();
    // Repeating sample every kSampleInterval (30 s); the timer callback reschedules itself while
    // running.
    scheduleSample(kSampleInterval, true);

    m_parts.power.setOnChange([this, guard] {
        if (guard) {
            powerChanged();
        }
    });
    m_parts.power.start();
    // One floor run with the current readings, rather than waiting for the first power change.
    powerChanged();
    agentModeChanged();
}

void SessionServices::stop() {
    if (!m_running) {
        return;
    }
    m_running = false;
    // Callbacks are removed before the token is cancelled, so no new lid or power task is queued
    // while the rest is torn down.
    m_parts.lid.stop();
    m_parts.lid.setOnChange(nullptr);
    // Forgotten so that a resync in a later session falls back to m_lidClosed rather than an old
    // event.
    m_lastLidEvent.reset();
    m_parts.power.stop();
    m_parts.power.setOnChange(nullptr);
    cancelTimer(m_sampleTimer);
    cancelTimer(m_sampleAfterOpen);
    // Queued lid and floor tasks still run their links, find the token cancelled and end.
    m_cancel.cancel();
    // Queued lid tasks hold their own shared_ptr to the actions, so the reset here does not free
    // them under a running task.
    m_lidActions.reset();
    m_floors.reset();
    if (m_agents) {
        m_agents->stop();
        m_agents.reset();
    }
}

void SessionServices::lidChanged(bool closed) {
    m_lastLidEvent = closed;
    m_lidClosed = closed;
    // Before start() or after stop() there are no actions; the lid state is still recorded for the
    // next start and for resync.
    if (!m_lidActions) {
        return;
    }
    // Counted now, before the task is queued: a close sequence still running sees it and stops,
    // and a Docker check racing it is cut short.
    const int event = m_lidActions->noteLidChange();
    const QPointer<QObject> guard(&m_lifetime);
    // The spawned task only enqueues; m_lidTasks runs each lid task after the one before it has
    // finished.
    auto queued = runtime::spawn([this, guard, closed, event, actions = m_lidActions,
                                  cancel = m_cancel]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto running =
            m_lidTasks.run([this, guard, closed, event, actions, cancel]() -> QCoro::Task<void> {
                // Checked again inside the chain, since the task may have waited behind earlier
                // ones while stop() ran.
                if (!guard || !m_running || cancel.isCancelled()) {
                    co_return;
                }
                if (closed) {
                    auto closing = actions->onClose(event, cancel);
                    co_await closing;
                } else {
                    auto opening = actions->onOpen(cancel);
                    co_await opening;
                }
                // The close or open sequence can take a while; the session may have stopped during
                // it.
                if (!guard || !m_running || cancel.isCancelled()) {
                    co_return;
                }
                // The lid state is an input to the floor rules, so they are rerun once the lid
                // actions are done.
                powerChanged();
                if (!closed) {
                    // One-shot sample 3 s (kSampleAfterOpen) after an opening, on its own timer so
                    // the 30 s cycle is untouched.
                    scheduleSample(kSampleAfterOpen, false);
                }
            });
        co_await running;
    });
}

void SessionServices::powerChanged() {
    if (!m_floors) {
        return;
    }
    // A copy shares the crossing and the cause of our Low Power Mode with the driver.
    FloorRuleDriver floors = *m_floors;
    // Readings are taken now, at the change, and captured by value; a run waiting in the chain
    // uses them, not later ones.
    const BatteryStatus battery = m_parts.power.battery();
    const bool charging = m_parts.power.isCharging();
    const platform::ThermalState thermal = m_parts.power.thermalState();
    const bool lidClosed = m_lidClosed;
    const QPointer<QObject> guard(&m_lifetime);
    auto queued = runtime::spawn([this, guard, floors, battery, charging, thermal, lidClosed,
                                  cancel = m_cancel]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto running = m_floorTasks.run([guard, this, floors, battery, charging, thermal, lidClosed,
                                         cancel]() mutable -> QCoro::Task<void> {
            if (!guard || !m_running || cancel.isCancelled()) {
                co_return;
            }
            auto weighing = floors.run(battery, charging, thermal, lidClosed, cancel);
            co_await weighing;
        });
        co_await running;
    });
}

void SessionServices::resyncAfterCommand(bool replayLid) {
    // Without a lid replay only the floor rules are rerun.
    if (!replayLid) {
        powerChanged();
        return;
    }
    const QPointer<QObject> guard(&m_lifetime);
    m_parts.lid.whenSettled([this, guard](bool delivered) {
        // When `delivered` is true nothing is replayed; otherwise the last lid event, or the
        // current state if none came, goes through lidChanged again.
        if (!guard || delivered || !m_running) {
            return;
        }
        lidChanged(m_lastLidEvent.value_or(m_lidClosed));
    });
}

void SessionServices::sampleIfLidOpen() {
    // No sample with the lid closed or after stop().
    if (m_running && !m_lidClosed) {
        (void)m_parts.sampler.sample();
    }
}

void SessionServices::scheduleSample(runtime::Seconds delay, bool repeat) {
    // The slot is chosen by `repeat`, so the repeating and the after-open timers never cancel each
    // other.
    std::optional<runtime::TimerId>& timer = repeat ? m_sampleTimer : m_sampleAfterOpen;
    // Scheduling the same kind again replaces the pending one: two openings 1 s apart give one
    // sample 3 s after the second.
    cancelTimer(timer);
    const QPointer<QObject> guard(&m_lifetime);
    timer = m_parts.clock.schedule(delay, [this, guard, delay, repeat] {
        if (!guard) {
            return;
        }
        (repeat ? m_sampleTimer : m_sampleAfterOpen).reset();
        sampleIfLidOpen();
        // After stop() the chain is not renewed; stop() has already cancelled any pending timer.
        if (repeat && m_running) {
            scheduleSample(delay, true);
        }
    });
}

void SessionServices::cancelTimer(std::optional<runtime::TimerId>& timer) {
    if (timer) {
        // The slot is emptied before the clock is asked to cancel, leaving it empty whatever the
        // cancel does.
        m_parts.clock.cancel(*std::exchange(timer, std::nullopt));
    }
}

void SessionServices::agentModeChanged() {
    // Only while running and with an active session; otherwise the watcher is left as it is.
    if (!m_running || !m_session->isActive()) {
        return;
    }
    if (m_session->config().endWhenAgentsIdle) {
        // Created once; calls while the mode stays on do nothing more.
        if (!m_agents) {
            m_agents = std::make_unique<AgentIdleWatcher>(
                m_session, m_parts.clock,
                std::make_unique<TranscriptEvents>(m_parts.home, m_parts.clock));
            m_agents->start();
        }
    } else if (m_agents) {
        m_agents->stop();
        m_agents.reset();
        Log::info(QStringLiteral("agent mode: off"));
    }
}

} // namespace wyndlark
