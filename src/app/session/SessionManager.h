#pragma once

#include "app/alerts/PhoneAlerting.h"
#include "app/session/SessionCollaborators.h"
#include "app/session/SessionCore.h"
#include "app/session/SessionOptions.h"
#include "app/session/SessionServicing.h"
#include "app/session/model/EndOutcome.h"
#include "app/session/model/EndReason.h"
#include "app/state/SavedAudioOutput.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark {

using OptionalSession = std::optional<Session>;
using OptionalText = std::optional<QString>;
using OptionalWallTime = std::optional<runtime::WallTime>;
using SavedAudioOutputs = std::vector<SavedAudioOutput>;

// The one object that owns the session and every change the application makes to the system, and
// the one the views observe: each property notifies only when its value changes, except the owed
// edits, the pending re-assert and the callbacks, which notify on every set. Changes are made only
// inside recovery transactions (`exclusive`). The work is done by the units of SessionCore; this
// class publishes what they change. Main thread.
class SessionManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(wyndlark::OptionalSession session READ session NOTIFY sessionChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY sessionChanged)
    Q_PROPERTY(wyndlark::RuntimeState state READ state NOTIFY stateChanged)
    Q_PROPERTY(wyndlark::Config config READ config WRITE setConfig NOTIFY configChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY remainingTextChanged)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY countdownTextChanged)
    Q_PROPERTY(wyndlark::OptionalWallTime scheduledDeadline READ scheduledDeadline NOTIFY
                   scheduledDeadlineChanged)
    Q_PROPERTY(wyndlark::OptionalText lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(wyndlark::OptionalText foreignSleepWarning READ foreignSleepWarning NOTIFY
                   foreignSleepWarningChanged)
    Q_PROPERTY(wyndlark::OptionalText helperLostWarning READ helperLostWarning NOTIFY
                   helperLostWarningChanged)
    Q_PROPERTY(
        wyndlark::OptionalText commandWarning READ commandWarning NOTIFY commandWarningChanged)
    Q_PROPERTY(QSet<QString> audioDevicesNotConnected READ audioDevicesNotConnected NOTIFY
                   audioDevicesNotConnectedChanged)
    Q_PROPERTY(wyndlark::OwedEdits owedEdits READ owedEdits NOTIFY owedEditsChanged)
    Q_PROPERTY(wyndlark::PendingReassert pendingReassert READ pendingReassert NOTIFY
                   pendingReassertChanged)
    Q_PROPERTY(quint64 reassertTask READ reassertTask NOTIFY reassertTaskChanged)
    Q_PROPERTY(QStringList darkenRefusals READ darkenRefusals NOTIFY stateChanged)
    Q_PROPERTY(wyndlark::SavedAudioOutputs outputsWaitingForRestore READ outputsWaitingForRestore
                   NOTIFY outputsWaitingForRestoreChanged)
    Q_PROPERTY(bool launchReconcileOwed READ launchReconcileOwed NOTIFY launchReconcileOwedChanged)
    Q_PROPERTY(wyndlark::WillEnableLowPower willEnableLowPower READ willEnableLowPower WRITE
                   setWillEnableLowPower NOTIFY willEnableLowPowerChanged)
    Q_PROPERTY(wyndlark::DidSettleBrightness didSettleBrightness READ didSettleBrightness WRITE
                   setDidSettleBrightness NOTIFY didSettleBrightnessChanged)
    Q_PROPERTY(wyndlark::ResyncAfterCommand resyncAfterCommand READ resyncAfterCommand WRITE
                   setResyncAfterCommand NOTIFY resyncAfterCommandChanged)

public:
    template <typename A>
    using Transaction = TransactionRunner::Result<A>;
    template <typename A>
    using Body = TransactionRunner::Body<A>;

    // `journal` and `config` are state.json and config.json as read at launch. Registers for
    // changes of the output devices; a registration the system refuses is logged.
    SessionManager(const Paths& paths, SessionCollaborators services, runtime::Clock& clock,
                   SessionOptions options, RuntimeState journal, Config config,
                   QObject* parent = nullptr);
    // Cancels every delayed task; tasks still running find the manager gone and do nothing more.
    ~SessionManager() override;

    [[nodiscard]] const OptionalSession& session() const { return m_core.published.session(); }
    [[nodiscard]] bool isActive() const { return session().has_value(); }
    [[nodiscard]] const RuntimeState& state() const { return m_core.published.state(); }
    [[nodiscard]] const Config& config() const { return m_core.published.config(); }
    // Publishes the settings; the writer saves config.json itself.
    void setConfig(Config config);
    [[nodiscard]] const QString& remainingText() const { return m_core.published.remainingText(); }
    [[nodiscard]] const QString& countdownText() const { return m_core.published.countdownText(); }
    [[nodiscard]] const OptionalWallTime& scheduledDeadline() const {
        return m_core.published.scheduledDeadline();
    }
    [[nodiscard]] const OptionalText& lastError() const { return m_core.published.lastError(); }
    [[nodiscard]] int failCount() const { return m_core.published.failCount(); }
    [[nodiscard]] const OptionalText& foreignSleepWarning() const {
        return m_core.published.foreignSleepWarning();
    }
    [[nodiscard]] const OptionalText& helperLostWarning() const {
        return m_core.published.helperLostWarning();
    }
    [[nodiscard]] const OptionalText& commandWarning() const {
        return m_core.published.commandWarning();
    }
    [[nodiscard]] const QSet<QString>& audioDevicesNotConnected() const {
        return m_core.published.audioDevicesNotConnected();
    }
    [[nodiscard]] const OwedEdits& owedEdits() const { return m_core.published.owedEdits(); }
    [[nodiscard]] const PendingReassert& pendingReassert() const {
        return m_core.published.pendingReassert();
    }
    // The pending brightness re-assert; 0 when none was scheduled.
    [[nodiscard]] quint64 reassertTask() const {
        return m_core.published.reassertTask().value_or(0);
    }

    // Why the lid-close darkening leaves the display or the keyboard alone, display first, each
    // with the level it kept unrestored. Reads the published journal.
    [[nodiscard]] QStringList darkenRefusals() const;
    // The saved outputs whose restore waits for their device to reconnect, in journal order.
    [[nodiscard]] SavedAudioOutputs outputsWaitingForRestore() const;

    [[nodiscard]] const WillEnableLowPower& willEnableLowPower() const {
        return m_core.published.willEnableLowPower();
    }
    void setWillEnableLowPower(WillEnableLowPower callback);
    [[nodiscard]] const DidSettleBrightness& didSettleBrightness() const {
        return m_core.published.didSettleBrightness();
    }
    void setDidSettleBrightness(DidSettleBrightness callback);
    [[nodiscard]] const ResyncAfterCommand& resyncAfterCommand() const {
        return m_core.published.resyncAfterCommand();
    }
    void setResyncAfterCommand(ResyncAfterCommand callback);

    // The per-session services and the phone alerts, set once by the composition root.
    void setServices(std::unique_ptr<SessionServicing> services);
    void setAlerts(std::shared_ptr<PhoneAlerting> alerts);

    // Runs `body` as the recovery transaction `name` (see TransactionRunner).
    template <typename A>
    [[nodiscard]] QCoro::Task<Transaction<A>> exclusive(QString name, std::optional<Deferred> owes,
                                                        Body<A> body) {
        return m_core.runner.exclusive<A>(std::move(name), std::move(owes), std::move(body));
    }
    // Starts a session of `duration` seconds: at least 60, at most the configured maximum (or 60
    // when that is less). The outcome shows in `session`, `lastError` and the log.
    [[nodiscard]] QCoro::Task<void> start(double duration);
    // Moves the running session's end `by` seconds later, never past now plus the maximum.
    [[nodiscard]] QCoro::Task<void> extend(double by);
    // Ends the session (or, without one, restores what the journal holds) and reports how far it
    // got; an end that could not finish is retried.
    [[nodiscard]] QCoro::Task<EndOutcome> end(EndReason reason);
    // The lid closed: the countdown stops until the lid opens.
    void pauseCountdown();
    // The lid opened: the countdown runs again (nothing without a session).
    void resumeCountdown();
    // Moves on with every end asked for: work queued before an end compares it and gives up.
    [[nodiscard]] std::uint64_t endTicket() const { return m_core.lifecycle.endTicket; }
    // A failure the user must see: lastError, one more failure counted and an error line.
    void recordFailure(const QString& text);

    // Once per launch, after the rest of the application is built: posts the pending lid-close
    // notice, then resumes, ends or restores what an earlier run left (see LaunchReconcile).
    [[nodiscard]] QCoro::Task<void> reconcile();
    // True until the launch reconcile has run, or a retry of it was dropped: a session on disk may
    // still be resumed meanwhile.
    [[nodiscard]] bool launchReconcileOwed() const {
        return m_core.published.launchReconcileOwed();
    }
    // The lid-close defaults changed while config.json was loaded; the reconcile posts it once.
    void setPendingLidCloseNotice(std::optional<LidCloseDefaultsChange> notice);
    // The settings' lid-close section: the notice goes from config.json.
    void dismissLidCloseNotice();
    // The status item's menu opens: clears the foreign-sleep warning once sleep reads 0.
    [[nodiscard]] QCoro::Task<void> recheckForeignSleep();
    // From now on a change another process makes to state.json (the recovery agent putting back
    // what an end left) is read between transactions and published, and the failures to undo what
    // it no longer records are withdrawn.
    void followJournalOnDisk();

    // Switches Low Power Mode on or off for the floor rules, in its own transaction; true when this
    // call switched it as asked and the switch still counts.
    [[nodiscard]] QCoro::Task<bool> setLowPower(bool on);
    // The lid opened during a session: undoes the lid-close actions the journal records.
    [[nodiscard]] QCoro::Task<void> undoLidActions();
    // The user stops waiting for a saved output whose device is gone: its saved volume is dropped
    // and it stays muted.
    [[nodiscard]] QCoro::Task<void> stopWaitingForOutput(SavedAudioOutput output);

    // Journals `edit` inside a transaction (see Journal::write).
    [[nodiscard]] std::expected<void, StoreError> journal(const JournalEdit& edit);
    // The published journal with the edits still owed to it.
    [[nodiscard]] RuntimeState stateWithOwedEdits() const;
    // Merges a freeze undone in the system into the owed edits and tries to write them.
    void clearUndoneFreeze(const UndoneFreeze& undone);
    [[nodiscard]] std::optional<QString> keptDisplayReadDoubt() const;

signals:
    void sessionChanged();
    void stateChanged();
    void configChanged();
    void remainingTextChanged();
    void countdownTextChanged();
    void scheduledDeadlineChanged();
    void lastErrorChanged();
    void foreignSleepWarningChanged();
    void helperLostWarningChanged();
    void commandWarningChanged();
    void audioDevicesNotConnectedChanged();
    void owedEditsChanged();
    void pendingReassertChanged();
    void reassertTaskChanged();
    void outputsWaitingForRestoreChanged();
    void willEnableLowPowerChanged();
    void didSettleBrightnessChanged();
    void resyncAfterCommandChanged();
    void launchReconcileOwedChanged();

private:
    void announce(PublishedState::Field field);
    // The end that a retry, a command's exit or the deadline runs.
    [[nodiscard]] QCoro::Task<void> endFromCore(EndReason reason);
    // The end that runs inside the transaction that found it owed.
    [[nodiscard]] QCoro::Task<void> endInTransaction(EndReason reason, RecoveryLock::Held held);
    void outputDevicesChanged();

    SessionCore m_core;
    std::unique_ptr<SessionServicing> m_services;
    std::shared_ptr<PhoneAlerting> m_alerts;
};

} // namespace wyndlark
