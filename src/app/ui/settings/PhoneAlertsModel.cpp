/*
 * Derives the phone alerts section's state from the configuration read through ConfigEditor, from
 * the PhoneAlerts object's last send status, and from two values kept here: the proposed address
 * and the Automation answer. The static statusLine, showsAutomationHelp and canSendTest hold the
 * rules, and the member versions feed them current values. Automation checks and test sends run as
 * spawned tasks that touch this object only if it still exists. Each check carries a generation
 * number, so a late answer from an older check, or from one started before alerts were switched
 * off, is dropped.
 */
#include "app/ui/settings/PhoneAlertsModel.h"

#include "app/alerts/MessagesScript.h"
#include "app/alerts/PhoneAlerts.h"
#include "app/ui/settings/ConfigEditor.h"
#include "runtime/Spawn.h"

#include <algorithm>

namespace wyndlark::ui {

namespace {

// Only spaces and tabs: an address of line breaks is not blank to this rule.
bool isBlank(const QString& text) {
    // An empty string counts as blank, since all_of over no characters is true.
    return std::ranges::all_of(text, [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

PhoneAlertsModel::PhoneAlertsModel(ConfigEditor& editor, PhoneAlerts* alerts,
                                   DetectHandle detectHandle, CheckAutomation checkAutomation,
                                   QObject* parent)
    : QObject(parent)
    , m_editor(editor)
    , m_alerts(alerts)
    , m_detectHandle(std::move(detectHandle))
    , m_checkAutomation(std::move(checkAutomation)) {
    // Without alerts, changed comes only from the proposed address and the Automation answer.
    if (alerts != nullptr) {
        connect(alerts, &PhoneAlerts::statusChanged, this, &PhoneAlertsModel::changed);
    }
}

QString PhoneAlertsModel::statusLine(const std::optional<PhoneAlertStatus>& status,
                                     const QString& handle) {
    const QString invalid = QStringLiteral("That is not an email or a phone number.");
    // With no send yet, the stored address is judged, and an empty address gets the neutral prompt
    // rather than the invalid line.
    if (!status) {
        if (!handle.isEmpty() && !MessagesScript::normalizedHandle(handle)) {
            return invalid;
        }
        return QStringLiteral("Test it before you rely on it.");
    }
    if (status->is<PhoneAlertStatus::Sending>()) {
        return QStringLiteral("Sending\u2026");
    }
    if (status->is<PhoneAlertStatus::Sent>()) {
        return QStringLiteral("Test sent. Check your iPhone.");
    }
    const PhoneAlertError& error = status->as<PhoneAlertStatus::Failed>()->error;
    if (error.is<PhoneAlertError::InvalidHandle>()) {
        return invalid;
    }
    if (error.is<PhoneAlertError::AutomationDenied>()) {
        return QStringLiteral("Not sent: Wyndlark is not allowed to control Messages.");
    }
    if (error.is<PhoneAlertError::NoIMessageAccount>()) {
        return QStringLiteral("Not sent: Messages has no iMessage account for that address.");
    }
    // Any other error gets the generic line that points to the log.
    return QStringLiteral("Not sent. The details are in the log.");
}

bool PhoneAlertsModel::showsAutomationHelp(std::optional<AutomationStatus> automation,
                                           const std::optional<PhoneAlertStatus>& status) {
    // Either source is enough: a stored denied answer, or a last send that failed with
    // AutomationDenied.
    return automation == AutomationStatus::denied ||
           status ==
               PhoneAlertStatus(PhoneAlertStatus::Failed{PhoneAlertError::AutomationDenied{}});
}

bool PhoneAlertsModel::canSendTest(const QString& handle,
                                   const std::optional<PhoneAlertStatus>& status) {
    // E.g. a valid address gives false while a send is Sending, and true again after Sent or
    // Failed.
    return MessagesScript::normalizedHandle(handle).has_value() &&
           !(status && status->is<PhoneAlertStatus::Sending>());
}

QString PhoneAlertsModel::statusLine() const {
    return statusLine(alertStatus(), handle());
}

bool PhoneAlertsModel::showsAutomationHelp() const {
    return showsAutomationHelp(m_automation, alertStatus());
}

bool PhoneAlertsModel::canSendTest() const {
    return canSendTest(handle(), alertStatus());
}

bool PhoneAlertsModel::enabled() const {
    return m_editor.config().phoneAlertsEnabled;
}

const QString& PhoneAlertsModel::handle() const {
    return m_editor.config().phoneAlertHandle;
}

bool PhoneAlertsModel::showsSuggestion() const {
    return m_proposed.has_value() && isBlank(handle());
}

void PhoneAlertsModel::appear() {
    // Without a detector the proposal becomes empty, which clears any earlier one.
    std::optional<QString> proposed = m_detectHandle ? m_detectHandle() : std::nullopt;
    if (proposed != m_proposed) {
        m_proposed = std::move(proposed);
        emit changed();
    }
    recheckRefusal();
}

void PhoneAlertsModel::setEnabled(bool enabled) {
    // The switch is saved first, so that edit publishes and writes before any address is filled
    // in.
    m_editor.set(&Config::phoneAlertsEnabled, enabled);
    if (enabled) {
        // Filled only when the stored address is blank, so a typed address is never replaced; e.g.
        // an address of two spaces becomes the proposal.
        if (isBlank(handle()) && m_proposed) {
            m_editor.set(&Config::phoneAlertHandle, *m_proposed);
        }
        // ask is true, so the system may prompt.
        checkAutomation(true);
        return;
    }
    // A check still running answers for alerts that are off now.
    ++m_automationGeneration;
    // Forgetting the answer emits changed only if one was known; clearing the alerts' status drops
    // the last send's line.
    setAutomation(std::nullopt);
    if (m_alerts) {
        m_alerts->clearStatus();
    }
}

void PhoneAlertsModel::setHandle(const QString& handle) {
    m_editor.set(&Config::phoneAlertHandle, handle);
}

void PhoneAlertsModel::useProposed() {
    if (m_proposed) {
        m_editor.set(&Config::phoneAlertHandle, *m_proposed);
    }
}

void PhoneAlertsModel::sendTest() {
    if (!m_alerts) {
        return;
    }
    // Not cancelled when the window closes: the outcome shows the next time it opens.
    auto started = runtime::spawn(
        [self = QPointer(this), alerts = m_alerts, handle = handle()]() -> QCoro::Task<void> {
            if (!alerts) {
                co_return;
            }
            auto sending = alerts->sendTest(handle);
            co_await sending;
            // Both objects are checked again because either may have been destroyed during the
            // await.
            if (!self || !alerts) {
                co_return;
            }
            if (alerts->status() ==
                PhoneAlertStatus(PhoneAlertStatus::Failed{PhoneAlertError::AutomationDenied{}})) {
                self->setAutomation(AutomationStatus::denied);
            } else {
                // macOS let the test through to Messages, or failed it for another reason: a
                // refusal remembered from before may have been lifted since.
                self->recheckRefusal();
            }
        });
}

std::optional<PhoneAlertStatus> PhoneAlertsModel::alertStatus() const {
    return m_alerts ? m_alerts->status() : std::nullopt;
}

void PhoneAlertsModel::setAutomation(std::optional<AutomationStatus> automation) {
    if (automation != m_automation) {
        m_automation = automation;
        emit changed();
    }
}

void PhoneAlertsModel::checkAutomation(bool ask) {
    // Each check takes the next number, and only the newest may answer; e.g. with checks 3 and 4
    // running and 3 answering last, the answer from 3 is dropped.
    const quint64 generation = ++m_automationGeneration;
    auto started = runtime::spawn(
        [self = QPointer(this), check = m_checkAutomation, ask, generation]() -> QCoro::Task<void> {
            // The check may block, so it runs on a worker; its answer is applied only after the
            // generation test below.
            auto checking = runtime::offMainThread([check, ask] { return check(ask); });
            const AutomationStatus status = co_await checking;
            if (self && self->m_automationGeneration == generation) {
                self->setAutomation(status);
            }
        });
}

void PhoneAlertsModel::recheckRefusal() {
    // Only a stored refusal is checked again, and without a prompt.
    if (m_automation == AutomationStatus::denied) {
        checkAutomation(false);
    }
}

} // namespace wyndlark::ui
