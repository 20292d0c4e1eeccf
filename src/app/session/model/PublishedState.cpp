/*
 * Implements the observed values and their setters. Most setters funnel into store, which
 * compares, moves the value in and then calls notify. The remaining setters assign and notify
 * directly. notify is the only path to the listener, so a state built without one changes
 * silently. The call* methods forward to the installed callbacks and do nothing when a callback is
 * empty.
 */
#include "app/session/model/PublishedState.h"

#include "runtime/Log.h"

#include <utility>

namespace wyndlark {

// Only state and config come from the caller, and setting them here notifies nobody. The session,
// texts and warnings start empty, the failure count starts at zero, and launchReconcileOwed starts
// true.
PublishedState::PublishedState(RuntimeState state, Config config, Listener listener)
    : m_state(std::move(state))
    , m_config(std::move(config))
    , m_listener(std::move(listener)) {}

template <typename T>
void PublishedState::store(T& field, T value, Field which) {
    // The comparison needs operator== on T. Setting remainingText to "5:00" twice reports only the
    // first change.
    if (field == value) {
        return;
    }
    // The field is updated before notify, so a listener that reads the getter back sees the new
    // value.
    field = std::move(value);
    notify(which);
}

void PublishedState::notify(Field which) const {
    // An empty std::function, as the constructor's default argument leaves it, is skipped.
    if (m_listener) {
        m_listener(which);
    }
}

void PublishedState::setSession(std::optional<Session> value) {
    store(m_session, std::move(value), Field::session);
}

void PublishedState::setState(RuntimeState value) {
    store(m_state, std::move(value), Field::state);
}

void PublishedState::setConfig(Config value) {
    store(m_config, std::move(value), Field::config);
}

void PublishedState::setRemainingText(QString value) {
    store(m_remainingText, std::move(value), Field::remainingText);
}

void PublishedState::setCountdownText(QString value) {
    store(m_countdownText, std::move(value), Field::countdownText);
}

void PublishedState::setLastError(std::optional<QString> value) {
    store(m_lastError, std::move(value), Field::lastError);
}

void PublishedState::setForeignSleepWarning(std::optional<QString> value) {
    store(m_foreignSleepWarning, std::move(value), Field::foreignSleepWarning);
}

void PublishedState::setLaunchReconcileOwed(bool value) {
    // A bool is cheap to copy, so it is passed without a move.
    store(m_launchReconcileOwed, value, Field::launchReconcileOwed);
}

void PublishedState::setHelperLostWarning(std::optional<QString> value) {
    store(m_helperLostWarning, std::move(value), Field::helperLostWarning);
}

void PublishedState::setCommandWarning(std::optional<QString> value) {
    store(m_commandWarning, std::move(value), Field::commandWarning);
}

void PublishedState::setAudioDevicesNotConnected(QSet<QString> value) {
    store(m_audioDevicesNotConnected, std::move(value), Field::audioDevicesNotConnected);
}

void PublishedState::setScheduledDeadline(std::optional<runtime::WallTime> value) {
    store(m_scheduledDeadline, std::move(value), Field::scheduledDeadline);
}

void PublishedState::setReassertTask(std::optional<runtime::TaskSlot::Id> value) {
    store(m_reassertTask, std::move(value), Field::reassertTask);
}

// Assigned without comparing, so every call is reported, even one with unchanged edits.
void PublishedState::setOwedEdits(OwedEdits value) {
    m_owedEdits = std::move(value);
    notify(Field::owedEdits);
}

// Also reported on every call, like owedEdits.
void PublishedState::setPendingReassert(PendingReassert value) {
    m_pendingReassert = std::move(value);
    notify(Field::pendingReassert);
}

// Goes through setLastError, so the listener hears lastError only when the text differs from the
// stored one. The count and the log line grow on every call, so the same failure twice counts as
// two.
void PublishedState::recordFailure(const QString& text) {
    setLastError(text);
    ++m_failCount;
    Log::error(text);
}

// Installing an empty function amounts to removing the callback: callWillEnableLowPower then does
// nothing.
void PublishedState::setWillEnableLowPower(WillEnableLowPower callback) {
    m_willEnableLowPower = std::move(callback);
    notify(Field::willEnableLowPower);
}

void PublishedState::setDidSettleBrightness(DidSettleBrightness callback) {
    m_didSettleBrightness = std::move(callback);
    notify(Field::didSettleBrightness);
}

void PublishedState::setResyncAfterCommand(ResyncAfterCommand callback) {
    m_resyncAfterCommand = std::move(callback);
    notify(Field::resyncAfterCommand);
}

void PublishedState::callWillEnableLowPower() const {
    if (m_willEnableLowPower) {
        m_willEnableLowPower();
    }
}

void PublishedState::callDidSettleBrightness(std::optional<float> display,
                                             std::optional<float> keyboard) const {
    if (m_didSettleBrightness) {
        m_didSettleBrightness(display, keyboard);
    }
}

// replayLid is passed through as it stands: true replays the lid state, false re-evaluates the
// power state.
void PublishedState::callResyncAfterCommand(bool replayLid) const {
    if (m_resyncAfterCommand) {
        m_resyncAfterCommand(replayLid);
    }
}

} // namespace wyndlark
