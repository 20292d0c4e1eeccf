/*
 * Forwards each session view to the session manager while the guarded pointer still holds it. Once
 * the manager is gone, each call returns a neutral answer: a clean journal, no value, false, a
 * refused write, or a task that ends immediately. Void calls are simply dropped.
 */
#include "ManagerSession.h"

#include <cerrno>

namespace wyndlark {

RuntimeState ManagerSession::publishedJournal() const {
    return m_manager ? m_manager->state() : RuntimeState::clean();
}

RuntimeState ManagerSession::journalView() const {
    return m_manager ? m_manager->stateWithOwedEdits() : RuntimeState::clean();
}

// With no manager, the edit is refused as a cancelled file-system write to state.json rather than
// silently accepted.
std::expected<void, StoreError> ManagerSession::journal(const JournalEdit& edit) {
    if (!m_manager) {
        return std::unexpected(StoreError(StoreError::FileSystem{
            QStringLiteral("write"), QStringLiteral("state.json"), ECANCELED}));
    }
    return m_manager->journal(edit);
}

std::optional<QString> ManagerSession::keptDisplayReadDoubt() const {
    return m_manager ? m_manager->keptDisplayReadDoubt() : std::nullopt;
}

void ManagerSession::recordFailure(const QString& text) {
    if (m_manager) {
        m_manager->recordFailure(text);
    }
}

void ManagerSession::clearUndoneFreeze(const UndoneFreeze& undone) {
    if (m_manager) {
        m_manager->clearUndoneFreeze(undone);
    }
}

// The lid body runs inside the manager's exclusive section, using the lid-event deferral. Its own
// outcome is replaced by true. A run that happened yields no refusal, and a refused run passes the
// manager's refusal through.
QCoro::Task<std::optional<TransactionRefusal>>
ManagerSession::lidTransaction(QString name, LidSession::Body body) {
    if (!m_manager) {
        co_return std::nullopt;
    }
    auto running = m_manager->exclusive<bool>(std::move(name), Deferred::lidEvent(),
                                              [body](RecoveryLock::Held) -> QCoro::Task<bool> {
                                                  auto ran = body();
                                                  co_await ran;
                                                  co_return true;
                                              });
    const auto result = co_await running;
    if (result) {
        co_return std::nullopt;
    }
    // With no manager, the result is no refusal, the same as a run that happened.
    co_return std::optional<TransactionRefusal>(result.error());
}

QCoro::Task<void> ManagerSession::undoLidActions() {
    if (!m_manager) {
        co_return;
    }
    auto undoing = m_manager->undoLidActions();
    co_await undoing;
}

void ManagerSession::pauseCountdown() {
    if (m_manager) {
        m_manager->pauseCountdown();
    }
}

void ManagerSession::resumeCountdown() {
    if (m_manager) {
        m_manager->resumeCountdown();
    }
}

QCoro::Task<bool> ManagerSession::setLowPower(bool on) {
    if (!m_manager) {
        co_return false;
    }
    auto switching = m_manager->setLowPower(on);
    co_return co_await switching;
}

// The manager's result is discarded, so callers only learn that ending finished.
QCoro::Task<void> ManagerSession::end(EndReason reason) {
    if (!m_manager) {
        co_return;
    }
    auto ending = m_manager->end(reason);
    (void)co_await ending;
}

// Goes through end(), so a missing manager ends the task at once here too.
QCoro::Task<void> ManagerSession::endForIdleAgents() {
    auto ending = end(EndReason::agentsIdle);
    co_await ending;
}

// Unlike publishedJournal, the absence of a manager is reported as no value rather than as a clean
// journal.
std::optional<RuntimeState> ManagerSession::publishedState() const {
    return m_manager ? std::optional(m_manager->state()) : std::nullopt;
}

// This view includes journal edits the manager still owes, whereas publishedState does not.
std::optional<RuntimeState> ManagerSession::effectiveState() const {
    return m_manager ? std::optional(m_manager->stateWithOwedEdits()) : std::nullopt;
}

void ManagerSession::setDidSettleBrightness(DidSettleBrightness callback) {
    if (m_manager) {
        m_manager->setDidSettleBrightness(std::move(callback));
    }
}

} // namespace wyndlark
