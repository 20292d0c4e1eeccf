/*
 * Declares one adapter that presents a single session manager through four session interfaces. The
 * short reads are inline, and the journal, failure and coroutine methods live in the source.
 */
#pragma once

#include "app/agents/AgentIdleSession.h"
#include "app/devices/BrightnessJournal.h"
#include "app/lid/LidSession.h"
#include "app/power/FloorRuleSession.h"
#include "app/session/SessionManager.h"

#include <QPointer>

namespace wyndlark {

// The session manager behind the narrow views the per-session services take of it. Holds the
// manager weakly: once it is gone no session is active, readings are empty and every task ends at
// once. Main thread.
class ManagerSession final : public LidSession,
                             public FloorRuleSession,
                             public AgentIdleSession,
                             public BrightnessJournal {
public:
    explicit ManagerSession(SessionManager& manager)
        : m_manager(&manager) {}

    // The session reads as inactive as soon as the manager is gone.
    [[nodiscard]] bool isActive() const override { return m_manager && m_manager->isActive(); }
    [[nodiscard]] Config config() const override {
        return m_manager ? m_manager->config() : Config();
    }

    // LidSession
    [[nodiscard]] std::uint64_t endTicket() const override {
        // Zero stands in as the ticket when no manager exists.
        return m_manager ? m_manager->endTicket() : 0;
    }
    [[nodiscard]] RuntimeState publishedJournal() const override;
    [[nodiscard]] RuntimeState journalView() const override;
    [[nodiscard]] std::expected<void, StoreError> journal(const JournalEdit& edit) override;
    [[nodiscard]] std::optional<QString> keptDisplayReadDoubt() const override;
    void recordFailure(const QString& text) override;
    void clearUndoneFreeze(const UndoneFreeze& undone) override;
    [[nodiscard]] QCoro::Task<std::optional<TransactionRefusal>>
    lidTransaction(QString name, LidSession::Body body) override;
    [[nodiscard]] QCoro::Task<void> undoLidActions() override;
    void pauseCountdown() override;
    void resumeCountdown() override;

    // FloorRuleSession
    [[nodiscard]] bool lowPowerSetByUs() const override {
        // This reads the published state only, without owed edits. With no manager it is false.
        return m_manager && m_manager->state().lowPowerSetByUs;
    }
    [[nodiscard]] QCoro::Task<bool> setLowPower(bool on) override;
    [[nodiscard]] QCoro::Task<void> end(EndReason reason) override;

    // AgentIdleSession
    [[nodiscard]] QCoro::Task<void> endForIdleAgents() override;

    // BrightnessJournal
    [[nodiscard]] std::optional<RuntimeState> publishedState() const override;
    [[nodiscard]] std::optional<RuntimeState> effectiveState() const override;
    void setDidSettleBrightness(DidSettleBrightness callback) override;

private:
    // The QPointer clears itself when the manager object is destroyed. Every method tests it
    // before each use.
    QPointer<SessionManager> m_manager;
};

} // namespace wyndlark
