#pragma once

#include "app/session/journal/OwedEdits.h"
#include "app/session/model/PendingReassert.h"
#include "app/state/Config.h"
#include "app/state/RuntimeState.h"
#include "app/state/Session.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace wyndlark {

// Installed by the service hub: takes a brightness sample just before Low Power Mode goes on.
using WillEnableLowPower = std::function<void()>;
// Installed with the brightness sampler: the display and keyboard levels a restore has just
// written back (each absent when that control was not touched).
using DidSettleBrightness = std::function<void(std::optional<float>, std::optional<float>)>;
// Installed by the service hub: replays the lid state (true) or re-evaluates the power state
// (false) once a privileged command that held the recovery lock has exited.
using ResyncAfterCommand = std::function<void(bool)>;

// The session manager's values that the views observe, and the callbacks other parts install.
// Each setter stores its value and tells the one listener which field changed: a value equal to
// the stored one is stored without a word, except that the owed edits, the pending re-assert and
// the callbacks are reported on every set. Main thread.
class PublishedState {
public:
    enum class Field {
        session,
        state,
        config,
        remainingText,
        countdownText,
        lastError,
        foreignSleepWarning,
        helperLostWarning,
        commandWarning,
        audioDevicesNotConnected,
        scheduledDeadline,
        reassertTask,
        owedEdits,
        pendingReassert,
        willEnableLowPower,
        didSettleBrightness,
        resyncAfterCommand,
        launchReconcileOwed,
    };
    using Listener = std::function<void(Field)>;

    PublishedState(RuntimeState state, Config config, Listener listener = {});

    [[nodiscard]] const std::optional<Session>& session() const { return m_session; }
    void setSession(std::optional<Session> value);
    // The recovery journal as last read from or written to state.json.
    [[nodiscard]] const RuntimeState& state() const { return m_state; }
    void setState(RuntimeState value);
    [[nodiscard]] const Config& config() const { return m_config; }
    void setConfig(Config value);
    [[nodiscard]] const QString& remainingText() const { return m_remainingText; }
    void setRemainingText(QString value);
    [[nodiscard]] const QString& countdownText() const { return m_countdownText; }
    void setCountdownText(QString value);
    [[nodiscard]] const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> value);
    [[nodiscard]] const std::optional<QString>& foreignSleepWarning() const {
        return m_foreignSleepWarning;
    }
    void setForeignSleepWarning(std::optional<QString> value);
    [[nodiscard]] const std::optional<QString>& helperLostWarning() const {
        return m_helperLostWarning;
    }
    void setHelperLostWarning(std::optional<QString> value);
    [[nodiscard]] const std::optional<QString>& commandWarning() const { return m_commandWarning; }
    void setCommandWarning(std::optional<QString> value);
    [[nodiscard]] const QSet<QString>& audioDevicesNotConnected() const {
        return m_audioDevicesNotConnected;
    }
    void setAudioDevicesNotConnected(QSet<QString> value);
    [[nodiscard]] const std::optional<runtime::WallTime>& scheduledDeadline() const {
        return m_scheduledDeadline;
    }
    void setScheduledDeadline(std::optional<runtime::WallTime> value);
    // The pending brightness re-assert task; absent when none was scheduled.
    [[nodiscard]] std::optional<runtime::TaskSlot::Id> reassertTask() const {
        return m_reassertTask;
    }
    void setReassertTask(std::optional<runtime::TaskSlot::Id> value);
    [[nodiscard]] const OwedEdits& owedEdits() const { return m_owedEdits; }
    void setOwedEdits(OwedEdits value);
    [[nodiscard]] const PendingReassert& pendingReassert() const { return m_pendingReassert; }
    void setPendingReassert(PendingReassert value);
    // The launch reconcile has not run yet (nor been dropped by a retry): what an earlier run left
    // on disk, a session to resume included, is not known yet.
    [[nodiscard]] bool launchReconcileOwed() const { return m_launchReconcileOwed; }
    void setLaunchReconcileOwed(bool value);

    // Recording a failure: lastError becomes the text, the failure count grows by one and the text
    // is logged as an error.
    void recordFailure(const QString& text);
    // Failures recorded since launch.
    [[nodiscard]] int failCount() const { return m_failCount; }

    [[nodiscard]] const WillEnableLowPower& willEnableLowPower() const {
        return m_willEnableLowPower;
    }
    void setWillEnableLowPower(WillEnableLowPower callback);
    [[nodiscard]] const DidSettleBrightness& didSettleBrightness() const {
        return m_didSettleBrightness;
    }
    void setDidSettleBrightness(DidSettleBrightness callback);
    [[nodiscard]] const ResyncAfterCommand& resyncAfterCommand() const {
        return m_resyncAfterCommand;
    }
    void setResyncAfterCommand(ResyncAfterCommand callback);

    // Each calls its callback when one is installed.
    void callWillEnableLowPower() const;
    void callDidSettleBrightness(std::optional<float> display, std::optional<float> keyboard) const;
    void callResyncAfterCommand(bool replayLid) const;

private:
    template <typename T>
    void store(T& field, T value, Field which);
    void notify(Field which) const;

    std::optional<Session> m_session;
    RuntimeState m_state;
    Config m_config;
    QString m_remainingText;
    QString m_countdownText;
    std::optional<QString> m_lastError;
    int m_failCount = 0;
    std::optional<QString> m_foreignSleepWarning;
    std::optional<QString> m_helperLostWarning;
    std::optional<QString> m_commandWarning;
    QSet<QString> m_audioDevicesNotConnected;
    std::optional<runtime::WallTime> m_scheduledDeadline;
    std::optional<runtime::TaskSlot::Id> m_reassertTask;
    OwedEdits m_owedEdits;
    PendingReassert m_pendingReassert;
    bool m_launchReconcileOwed = true;
    WillEnableLowPower m_willEnableLowPower;
    DidSettleBrightness m_didSettleBrightness;
    ResyncAfterCommand m_resyncAfterCommand;
    Listener m_listener;
};

} // namespace wyndlark
