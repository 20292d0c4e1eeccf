#pragma once

#include "app/alerts/AutomationPermission.h"
#include "app/alerts/PhoneAlertStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace wyndlark {
class PhoneAlerts;
}

namespace wyndlark::ui {

class ConfigEditor;

// What the phone alerts section shows and does, without its widgets. The switch and the address
// edit the configuration through the form's edit path; the address is kept exactly as typed, each
// keystroke saved. The Apple ID address the Mac knows is offered while the stored address is blank,
// and read again each time the section shows. The Automation check may block for seconds (a system
// prompt, Messages started hidden), so it runs on a worker and its answer is posted back; only the
// answer of the newest check counts, and none once alerts are off. A refusal is read again, without
// a prompt, when the section shows and after a test that macOS did not refuse, so that the help
// follows the problem at hand. Main thread.
class PhoneAlertsModel final : public QObject {
    Q_OBJECT

public:
    using DetectHandle = std::function<std::optional<QString>()>;
    using CheckAutomation = std::function<AutomationStatus(bool ask)>;

    // `editor` is borrowed; `alerts` may be absent. `checkAutomation` runs off the main thread.
    PhoneAlertsModel(ConfigEditor& editor, PhoneAlerts* alerts, DetectHandle detectHandle,
                     CheckAutomation checkAutomation, QObject* parent = nullptr);

    // The line under the address, from the last send; without one it judges the stored address.
    [[nodiscard]] static QString statusLine(const std::optional<PhoneAlertStatus>& status,
                                            const QString& handle);
    // Whether the way to the Automation settings shows: macOS refused this application Messages.
    [[nodiscard]] static bool showsAutomationHelp(std::optional<AutomationStatus> automation,
                                                  const std::optional<PhoneAlertStatus>& status);
    // "Send test" takes an address that reads as one, and no second send while one runs.
    [[nodiscard]] static bool canSendTest(const QString& handle,
                                          const std::optional<PhoneAlertStatus>& status);

    [[nodiscard]] QString statusLine() const;
    [[nodiscard]] bool showsAutomationHelp() const;
    [[nodiscard]] bool canSendTest() const;
    [[nodiscard]] bool enabled() const;
    [[nodiscard]] const QString& handle() const;
    [[nodiscard]] const std::optional<QString>& proposed() const { return m_proposed; }
    // The proposed address is offered while the stored one is blank (spaces and tabs).
    [[nodiscard]] bool showsSuggestion() const;
    [[nodiscard]] std::optional<AutomationStatus> automation() const { return m_automation; }

    // The section came on screen: the Apple ID address, and a refusal of Automation that the
    // person may have lifted in System Settings meanwhile, are read again.
    void appear();
    // Switching on fills a blank address with the proposed one and asks for Automation, prompt
    // allowed; switching off forgets the check and the last send.
    void setEnabled(bool enabled);
    void setHandle(const QString& handle);
    void useProposed();
    // Starts a task that sends the test message to the stored address. A refusal makes the
    // Automation answer "denied"; any other outcome reads a stored refusal again.
    void sendTest();

signals:
    // The proposed address, the Automation answer or the alerts' status changed.
    void changed();

private:
    [[nodiscard]] std::optional<PhoneAlertStatus> alertStatus() const;
    void setAutomation(std::optional<AutomationStatus> automation);
    // Checks Automation on a worker; with `ask`, the system may prompt.
    void checkAutomation(bool ask);
    void recheckRefusal();

    ConfigEditor& m_editor;
    QPointer<PhoneAlerts> m_alerts;
    DetectHandle m_detectHandle;
    CheckAutomation m_checkAutomation;
    std::optional<QString> m_proposed;
    std::optional<AutomationStatus> m_automation;
    // Grows with every check started and when alerts are switched off: a check whose number is
    // not the newest has been overtaken.
    quint64 m_automationGeneration = 0;
};

} // namespace wyndlark::ui
