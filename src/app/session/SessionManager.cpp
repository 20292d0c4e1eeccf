/*
 * Connects a SessionCore to Qt. The constructor gives the core three callbacks: one turns a
 * changed published field into its notify signal, and two run an end, either on its own or inside
 * a transaction that already holds the recovery lock. It also fills the core's hooks for starting
 * and stopping the per-session services and for raising phone alerts. Most public methods forward
 * to a single unit of the core: starting, ending, timers, reconcile, lowPower, lid, audio, journal
 * or published. Device-change notices from the audio service can arrive on any thread, so they are
 * moved to the main thread before the core sees them.
 */
#include "app/session/SessionManager.h"

#include "runtime/Log.h"
#include "runtime/MainThread.h"
#include "runtime/Spawn.h"
#include "runtime/Text.h"

#include <QPointer>

namespace wyndlark {

namespace {

// Builds one user-facing line, "Display: <refusal>.", and adds the saved level left unrestored
// when the journal still holds one. Example: control "Keyboard backlight", refusal R and no kept
// level gives only "Keyboard backlight: R.".
QString refusalLine(const QString& control, const QString& refusal, std::optional<float> kept) {
    QString line = control + QStringLiteral(": ") + refusal + QLatin1Char('.');
    // Without a saved level nothing was left unrestored, so the line stops at the refusal.
    if (kept) {
        line += QStringLiteral(" The level saved before the lid closed, ") + text::describe(*kept) +
                QStringLiteral(", was not restored; set it with the brightness keys or Control "
                               "Center.");
    }
    return line;
}

} // namespace

// The three callbacks capture this. m_core is a member and is destroyed with the manager, so the
// callbacks never outlive what they point to.
SessionManager::SessionManager(const Paths& paths, SessionCollaborators services,
                               runtime::Clock& clock, SessionOptions options, RuntimeState journal,
                               Config config, QObject* parent)
    : QObject(parent)
    , m_core(
          paths, services, clock, std::move(options), std::move(journal), std::move(config),
          [this](PublishedState::Field field) { announce(field); },
          [this](EndReason reason) { return endFromCore(reason); },
          [this](EndReason reason, RecoveryLock::Held held) {
              return endInTransaction(reason, std::move(held));
          }) {
    // The hooks test for null because setServices and setAlerts are called after construction.
    // Until then, starting or stopping services and raising an alert do nothing.
    m_core.hooks.startServices = [this] {
        if (m_services) {
            m_services->start(*this);
        }
    };
    m_core.hooks.stopServices = [this] {
        if (m_services) {
            m_services->stop();
        }
    };
    m_core.hooks.raiseAlert = [this](PhoneAlertKind kind) {
        if (m_alerts) {
            m_alerts->raise(kind);
        }
    };
    // A QPointer rather than a raw this: the audio callback can outlive the manager, and the guard
    // reads null once the QObject is destroyed.
    const QPointer<SessionManager> guard(this);
    const auto registered = services.audio.onDevicesChanged([guard] {
        // Called from any thread: the manager is looked at only on the main thread.
        runtime::postToMainThread([guard] {
            // Tested only after the hop to the main thread, where the manager is used. A manager
            // destroyed while the post was queued is skipped.
            if (guard) {
                guard->outputDevicesChanged();
            }
        });
    });
    // A refused registration does not fail construction. Only the reconnect trigger is lost, and
    // the logged line names the moments that restore the volume instead.
    if (!registered) {
        Log::error(registered.error().description() +
                   QStringLiteral("; an output device still muted from a lid close gets its "
                                  "volume back at the next lid open, session end or launch "
                                  "instead of when it reconnects"));
    }
}

SessionManager::~SessionManager() = default;

void SessionManager::announce(PublishedState::Field field) {
    using Field = PublishedState::Field;
    // One signal per published field. A change of state or of the not-connected devices also fires
    // outputsWaitingForRestoreChanged, because the waiting outputs are derived from that published
    // data.
    switch (field) {
    case Field::session:
        emit sessionChanged();
        break;
    case Field::state:
        emit stateChanged();
        emit outputsWaitingForRestoreChanged();
        break;
    case Field::config:
        emit configChanged();
        break;
    case Field::remainingText:
        emit remainingTextChanged();
        break;
    case Field::countdownText:
        emit countdownTextChanged();
        break;
    case Field::lastError:
        emit lastErrorChanged();
        break;
    case Field::foreignSleepWarning:
        emit foreignSleepWarningChanged();
        break;
    case Field::helperLostWarning:
        emit helperLostWarningChanged();
        break;
    case Field::commandWarning:
        emit commandWarningChanged();
        break;
    case Field::audioDevicesNotConnected:
        emit audioDevicesNotConnectedChanged();
        emit outputsWaitingForRestoreChanged();
        break;
    case Field::scheduledDeadline:
        emit scheduledDeadlineChanged();
        break;
    case Field::reassertTask:
        emit reassertTaskChanged();
        break;
    case Field::owedEdits:
        emit owedEditsChanged();
        break;
    case Field::pendingReassert:
        emit pendingReassertChanged();
        break;
    case Field::willEnableLowPower:
        emit willEnableLowPowerChanged();
        break;
    case Field::didSettleBrightness:
        emit didSettleBrightnessChanged();
        break;
    case Field::resyncAfterCommand:
        emit resyncAfterCommandChanged();
        break;
    case Field::launchReconcileOwed:
        emit launchReconcileOwedChanged();
        break;
    }
}

// The restore runs as a detached coroutine so the main-thread slot returns at once. The guard is
// tested when the body first runs, so work queued before the manager was destroyed does nothing.
void SessionManager::outputDevicesChanged() {
    // Outputs muted at a lid close get their saved volume back once they reconnect.
    auto started = runtime::spawn([guard = QPointer<SessionManager>(this)]() -> QCoro::Task<void> {
        if (!guard) {
            co_return;
        }
        auto restoring = guard->m_core.audio.outputDevicesChanged();
        co_await restoring;
    });
}

QCoro::Task<void> SessionManager::start(double duration) {
    return m_core.starting.start(duration);
}

QCoro::Task<void> SessionManager::extend(double by) {
    return m_core.starting.extend(by);
}

QCoro::Task<EndOutcome> SessionManager::end(EndReason reason) {
    return m_core.ending.end(reason);
}

void SessionManager::pauseCountdown() {
    m_core.timers.pauseCountdown();
}

void SessionManager::resumeCountdown() {
    m_core.timers.resumeCountdown();
}

void SessionManager::recordFailure(const QString& text) {
    m_core.published.recordFailure(text);
}

// Drops the EndOutcome that end reports; the core's callback only needs the end to finish.
QCoro::Task<void> SessionManager::endFromCore(EndReason reason) {
    auto ending = m_core.ending.end(reason);
    (void)co_await ending;
}

// Same as endFromCore, but goes through performEnd with the held recovery lock moved in. The end
// then runs under the lock of the transaction that found it owed.
QCoro::Task<void> SessionManager::endInTransaction(EndReason reason, RecoveryLock::Held held) {
    auto ending = m_core.ending.performEnd(reason, std::move(held));
    (void)co_await ending;
}

QCoro::Task<void> SessionManager::reconcile() {
    return m_core.reconcile.reconcile();
}

void SessionManager::setPendingLidCloseNotice(std::optional<LidCloseDefaultsChange> notice) {
    m_core.reconcile.setPendingLidCloseNotice(std::move(notice));
}

void SessionManager::dismissLidCloseNotice() {
    m_core.reconcile.dismissLidCloseNotice();
}

QCoro::Task<void> SessionManager::recheckForeignSleep() {
    return m_core.reconcile.recheckForeignSleep();
}

void SessionManager::followJournalOnDisk() {
    m_core.follower.start();
}

QCoro::Task<bool> SessionManager::setLowPower(bool on) {
    return m_core.lowPower.setLowPower(on);
}

QCoro::Task<void> SessionManager::undoLidActions() {
    return m_core.lid.undoLidActions();
}

QCoro::Task<void> SessionManager::stopWaitingForOutput(SavedAudioOutput output) {
    return m_core.audio.stopWaitingFor(std::move(output));
}

void SessionManager::setConfig(Config config) {
    m_core.published.setConfig(std::move(config));
}

// Asks the display and keyboard services for a refusal, display first, and pairs each refusal with
// that control's saved level from the published journal. A control with no refusal adds no line,
// so the list can be empty.
QStringList SessionManager::darkenRefusals() const {
    QStringList lines;
    const RuntimeState& journal = state();
    if (const auto refusal = m_core.services.display.refusal()) {
        lines << refusalLine(QStringLiteral("Display"), *refusal, journal.savedDisplayBrightness);
    }
    if (const auto refusal = m_core.services.keyboard.refusal()) {
        lines << refusalLine(QStringLiteral("Keyboard backlight"), *refusal,
                             journal.savedKeyboardBrightness);
    }
    return lines;
}

SavedAudioOutputs SessionManager::outputsWaitingForRestore() const {
    return SessionEnd::outputsWaiting(m_core.published);
}

void SessionManager::setWillEnableLowPower(WillEnableLowPower callback) {
    m_core.published.setWillEnableLowPower(std::move(callback));
}

void SessionManager::setDidSettleBrightness(DidSettleBrightness callback) {
    m_core.published.setDidSettleBrightness(std::move(callback));
}

void SessionManager::setResyncAfterCommand(ResyncAfterCommand callback) {
    m_core.published.setResyncAfterCommand(std::move(callback));
}

// Replaces any services set before; the hooks read m_services each time they run.
void SessionManager::setServices(std::unique_ptr<SessionServicing> services) {
    m_services = std::move(services);
}

void SessionManager::setAlerts(std::shared_ptr<PhoneAlerting> alerts) {
    m_alerts = std::move(alerts);
}

std::expected<void, StoreError> SessionManager::journal(const JournalEdit& edit) {
    return m_core.journal.write(edit);
}

RuntimeState SessionManager::stateWithOwedEdits() const {
    return m_core.journal.withOwedEdits();
}

void SessionManager::clearUndoneFreeze(const UndoneFreeze& undone) {
    m_core.journal.clearUndoneFreeze(undone);
}

std::optional<QString> SessionManager::keptDisplayReadDoubt() const {
    return m_core.journal.keptDisplayReadDoubt();
}

} // namespace wyndlark
