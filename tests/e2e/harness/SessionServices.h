#pragma once

#include "ManagerSession.h"
#include "app/agents/AgentIdleWatcher.h"
#include "app/devices/BrightnessSampler.h"
#include "app/lid/LidActions.h"
#include "app/lid/LidObserver.h"
#include "app/power/FloorRuleDriver.h"
#include "app/power/PowerMonitor.h"
#include "app/session/SessionServicing.h"
#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"
#include "runtime/SerialChain.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace wyndlark {

// The per-session services wired to the session manager as the application's service hub wires
// them: the lid observer drives the lid-close actions, the power monitor the floor rules, the
// transcript folders the idle watcher, and the brightness sampler follows the journal. Lid changes
// run one task each, each after the one before, its transaction included; every lid task and every
// power change then queues one floor-rule run, after the runs before it. `stop()` cancels what is
// queued and drops the session's lid actions, floor rules and watcher; the long-lived devices are
// borrowed and reused from session to session. Main thread.
class SessionServices final : public SessionServicing {
public:
    struct Parts {
        Freezing& freezer;
        DockerRule docker;
        AudioControlling& audio;
        DisplayDimming& display;
        KeyboardBacklighting& keyboard;
        BrightnessSampler& sampler;
        LidObserver& lid;
        PowerMonitor& power;
        Notifying& notifier;
        runtime::Clock& clock;
        // Where the coding agents keep their transcripts.
        QString home;
    };

    static constexpr runtime::Seconds kSampleInterval{30.0};
    static constexpr runtime::Seconds kSampleAfterOpen{3.0};

    explicit SessionServices(Parts parts);
    ~SessionServices() override;
    SessionServices(const SessionServices&) = delete;
    SessionServices& operator=(const SessionServices&) = delete;

    void start(SessionManager& manager) override;
    void stop() override;

private:
    void lidChanged(bool closed);
    void powerChanged();
    void resyncAfterCommand(bool replayLid);
    void sampleIfLidOpen();
    void scheduleSample(runtime::Seconds delay, bool repeat);
    void agentModeChanged();
    void cancelTimer(std::optional<runtime::TimerId>& timer);

    // Ends with this object: callbacks installed in the manager outlive `stop()` and find it gone.
    QObject m_lifetime;
    Parts m_parts;
    bool m_running = false;
    bool m_lidClosed = false;
    std::optional<bool> m_lastLidEvent;
    runtime::CancellationToken m_cancel;
    runtime::SerialChain m_lidTasks;
    runtime::SerialChain m_floorTasks;
    std::shared_ptr<ManagerSession> m_session;
    std::shared_ptr<LidActions> m_lidActions;
    std::optional<FloorRuleDriver> m_floors;
    std::unique_ptr<AgentIdleWatcher> m_agents;
    std::optional<runtime::TimerId> m_sampleTimer;
    std::optional<runtime::TimerId> m_sampleAfterOpen;
};

} // namespace wyndlark
