#pragma once

#include "app/network/LocationPermission.h"
#include "app/shell/login/LoginItem.h"
#include "app/shell/notifications/NotificationPermissioning.h"
#include "app/shell/setup/SetupInputs.h"
#include "app/shell/setup/SetupStep.h"
#include "app/sleep/LoginItemServicing.h"
#include "platform/ApplicationEvents.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace wyndlark {

// The model of the first-run setup window: the four permissions it asks for, read afresh when
// the application becomes active, and the action of each step's button. Each value it keeps
// notifies only when it changes; `inputsChanged` follows a change of any of the five inputs,
// the Location permission's and the login item's own included. Main thread.
class SetupAssistant final : public QObject {
    Q_OBJECT

public:
    // Whether the sudoers rule for pmset is installed.
    using SudoersProbe = std::function<QCoro::Task<bool>()>;

    // Reads the helper's status now and refreshes on every activation of the application.
    SetupAssistant(const LoginItemServicing& helper, LoginItem& loginItem,
                   LocationPermission& location, NotificationPermissioning& notifications,
                   SudoersProbe sudoersRule, std::function<void()> enableLoginItem,
                   platform::ApplicationEvents& activity, QObject* parent = nullptr);

    [[nodiscard]] const LoginItemStatus& helperStatus() const { return m_helperStatus; }
    [[nodiscard]] bool hasSudoersRule() const { return m_hasSudoersRule; }
    [[nodiscard]] NotificationAuthorization notificationStatus() const {
        return m_notificationStatus;
    }
    // The five inputs as they stand now.
    [[nodiscard]] SetupInputs inputs() const;

    // Reads again what is not pushed to the assistant: the helper, the login item, the
    // notification permission and the sudoers rule, in that order.
    [[nodiscard]] QCoro::Task<void> refresh();
    // Whether a refresh is still under way: the process waits for it before it ends.
    [[nodiscard]] bool isRefreshing() const { return m_refreshes > 0; }
    // The button of `step`, for the state the current inputs give it, then a refresh; nothing for
    // a step that is done or unavailable.
    [[nodiscard]] QCoro::Task<void> perform(SetupStep step);

signals:
    void inputsChanged();

private:
    void setHelperStatus(LoginItemStatus status);
    void setHasSudoersRule(bool value);
    void setNotificationStatus(NotificationAuthorization status);

    const LoginItemServicing& m_helper;
    LoginItem& m_loginItem;
    LocationPermission& m_location;
    NotificationPermissioning& m_notifications;
    SudoersProbe m_sudoersRule;
    std::function<void()> m_enableLoginItem;
    LoginItemStatus m_helperStatus;
    bool m_hasSudoersRule = false;
    int m_refreshes = 0;
    NotificationAuthorization m_notificationStatus = NotificationAuthorization::notDetermined;
};

} // namespace wyndlark
