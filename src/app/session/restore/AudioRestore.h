#pragma once

#include "app/devices/AudioControlling.h"
#include "app/session/SessionOptions.h"
#include "app/session/journal/Journal.h"
#include "app/session/model/PublishedState.h"
#include "app/session/transactions/TransactionRunner.h"
#include "app/state/SavedAudioOutput.h"
#include "app/state/Store.h"
#include "runtime/Clock.h"
#include "runtime/TaskSlot.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace wyndlark {

// Gives the outputs muted at a lid close their volume and mute state back, device by device,
// never touching another output in place of one that is not connected; retries a restore that
// failed (every 30 s, at most 10 times), waits for a device that is gone, and lets the user stop
// waiting for one. Main thread.
class AudioRestore {
public:
    // Retries a fresh restore allows.
    static constexpr int kRetries = 10;

    AudioRestore(QObject& guard, runtime::Clock& clock, const Store& store,
                 PublishedState& published, Journal& journal, TransactionRunner& runner,
                 AudioControlling& audio, Clamshell clamshell, runtime::Seconds retryDelay);

    // Restores every saved output inside a transaction; `retrying` when the audio retry asks, so
    // that the retries are not counted afresh.
    void restoreInJournal(bool retrying);
    // Runs the transaction `reason` that restores what is owed, unless a lid close may still be
    // in effect (the lid open restores it then).
    [[nodiscard]] QCoro::Task<TransactionRunner::Result<void>> restoreOwed(QString reason,
                                                                           bool retrying);
    // The system's list of output devices changed: a reconnected output gets its volume back.
    [[nodiscard]] QCoro::Task<void> outputDevicesChanged();
    // The user gives up on a saved output whose device is gone: it is dropped from the journal
    // and stays muted.
    [[nodiscard]] QCoro::Task<void> stopWaitingFor(SavedAudioOutput output);

    // Whether the lid may still be closed over a session, so that muted outputs must stay so.
    [[nodiscard]] bool lidCloseMayBeInEffect() const;
    // The audio failure last shown as lastError, withdrawn once a later restore succeeds.
    [[nodiscard]] const std::optional<QString>& warning() const { return m_warning; }
    [[nodiscard]] int retriesLeft() const { return m_retriesLeft; }
    [[nodiscard]] bool isRetryScheduled() const { return m_retry.current().has_value(); }

private:
    void scheduleRetry();
    void clearWarning();
    // A refused audio transaction shows its text when it says why nothing could be done.
    void noteRefusal(const TransactionRefusal& refusal);
    void setNotConnected(const QString& deviceUID, bool notConnected);

    QPointer<QObject> m_guard;
    runtime::Clock& m_clock;
    const Store& m_store;
    PublishedState& m_published;
    Journal& m_journal;
    TransactionRunner& m_runner;
    AudioControlling& m_audio;
    Clamshell m_clamshell;
    runtime::Seconds m_retryDelay;
    std::optional<QString> m_warning;
    int m_retriesLeft = kRetries;
    runtime::TaskSlot m_retry;
};

} // namespace wyndlark
