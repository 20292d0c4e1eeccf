/*
 * Tracks one helper removal for the settings UI. remove awaits HelperRemoval::run, moving the
 * phase to Working and then to Done with a sentence built by message. Registration is reduced to
 * one flag, true for Enabled or RequiresApproval, and it is read at construction, on
 * readRegistration and after each removal. Each phase or registration change emits changed once.
 */
#include "app/ui/settings/HelperRemovalModel.h"

#include "runtime/MainThread.h"

#include <QPointer>

namespace wyndlark::ui {

HelperRemovalModel::HelperRemovalModel(std::shared_ptr<const HelperTransport> transport,
                                       std::shared_ptr<const LoginItemServicing> registration,
                                       QObject* parent)
    : QObject(parent)
    , m_transport(std::move(transport))
    , m_registration(std::move(registration)) {
    setRegistered(m_registration->status());
}

void HelperRemovalModel::readRegistration() {
    setRegistered(m_registration->status());
}

QCoro::Task<void> HelperRemovalModel::remove() {
    runtime::assertMainThread();
    // A call made while Working returns at once, so two removals never overlap; a call from Idle
    // or Done starts a new one.
    if (m_phase.is<Phase::Working>()) {
        co_return;
    }
    setPhase(Phase::Working{});
    // Local copies of the shared pointers keep both services alive across the await, and the
    // QPointer tells afterwards whether this object still exists.
    const QPointer<HelperRemovalModel> self(this);
    const auto transport = m_transport;
    const auto registration = m_registration;
    // The settings never unregister a daemon that could not confirm it put sleep back.
    auto removing = HelperRemoval::run(*transport, *registration, true);
    const HelperRemoval::Outcome outcome = co_await removing;
    if (!self) {
        co_return;
    }
    // The registration is read again after the run, and the same reading feeds both the flag and
    // the message.
    const LoginItemStatus now = registration->status();
    setRegistered(now);
    setPhase(Phase::Done{message(outcome, now)});
}

QString HelperRemovalModel::message(const HelperRemoval::Outcome& outcome,
                                    const LoginItemStatus& now) {
    const QString removed = QStringLiteral("The helper was removed. Sleep is back to normal.");
    return outcome.visit(runtime::Overloaded{
        [](const HelperRemoval::RevertRefused& refused) {
            return QStringLiteral("The helper could not put sleep back, so it stays installed: ") +
                   refused.message;
        },
        [](const HelperRemoval::Unreachable&) {
            return QStringLiteral("The helper did not answer, so nothing was removed.");
        },
        [](const HelperRemoval::UnregisterFailed& failed) {
            return QStringLiteral("Could not remove the helper: ") + failed.description;
        },
        [&](const HelperRemoval::Removed&) { return removed; },
        [&](const HelperRemoval::NotRegistered&) {
            // With an Unknown status the raw value is shown, e.g. raw 7 gives "…reports unknown
            // status 7. Nothing was removed."
            if (const auto* unknown = now.as<LoginItemStatus::Unknown>()) {
                return QStringLiteral("Could not tell whether the helper is installed: macOS "
                                      "reports unknown status ") +
                       QString::number(unknown->raw) + QStringLiteral(". Nothing was removed.");
            }
            return removed;
        },
    });
}

void HelperRemovalModel::setPhase(Phase phase) {
    // Phase offers only ==, hence the negation; setting an equal phase emits nothing.
    if (!(phase == m_phase)) {
        m_phase = std::move(phase);
        emit changed();
    }
}

void HelperRemovalModel::setRegistered(const LoginItemStatus& status) {
    const bool registered =
        status.is<LoginItemStatus::Enabled>() || status.is<LoginItemStatus::RequiresApproval>();
    if (registered != m_registered) {
        m_registered = registered;
        emit changed();
    }
}

} // namespace wyndlark::ui
