/*
 * Holds the five setup inputs for the setup window. Helper status, sudoers rule and notification
 * permission are cached here, while location and login item are read from their owners on each
 * inputs() call. refresh() reloads the cached ones in sequence, and perform() picks a step's
 * action from SetupLogic's state and then refreshes. Setters emit inputsChanged only on a real
 * change, and the location and login item signals are wired straight to it. Coroutines hold a
 * QPointer and stop after any await that finds the assistant destroyed.
 */
#include "app/shell/setup/SetupAssistant.h"

#include "app/shell/setup/SetupLogic.h"
#include "runtime/Log.h"
#include "runtime/Spawn.h"

#include <QPointer>

namespace wyndlark {

SetupAssistant::SetupAssistant(const LoginItemServicing& helper, LoginItem& loginItem,
                               LocationPermission& location,
                               NotificationPermissioning& notifications, SudoersProbe sudoersRule,
                               std::function<void()> enableLoginItem,
                               platform::ApplicationEvents& activity, QObject* parent)
    : QObject(parent)
    , m_helper(helper)
    , m_loginItem(loginItem)
    , m_location(location)
    , m_notifications(notifications)
    , m_sudoersRule(std::move(sudoersRule))
    , m_enableLoginItem(std::move(enableLoginItem))
    , m_helperStatus(helper.status()) {
    connect(&loginItem, &LoginItem::statusChanged, this, &SetupAssistant::inputsChanged);
    connect(&location, &LocationPermission::authorizationStatusChanged, this,
            &SetupAssistant::inputsChanged);
    // A permission granted in System Settings shows when the user comes back.
    connect(&activity, &platform::ApplicationEvents::didBecomeActive, this, [this] {
        // The spawned coroutine captures a QPointer rather than this, so an activation that
        // arrives as the assistant is being destroyed does nothing.
        auto started =
            runtime::spawn([guard = QPointer<SetupAssistant>(this)]() -> QCoro::Task<void> {
                if (!guard) {
                    co_return;
                }
                auto refreshing = guard->refresh();
                co_await refreshing;
            });
    });
}

SetupInputs SetupAssistant::inputs() const {
    return SetupInputs{m_helperStatus, m_hasSudoersRule, m_location.authorizationStatus(),
                       m_notificationStatus, m_loginItem.status()};
}

QCoro::Task<void> SetupAssistant::refresh() {
    const QPointer<SetupAssistant> guard(this);
    // The counter rises before the first await and falls only after the last. If the assistant
    // dies mid-refresh, the early co_return skips the decrement on an object that no longer
    // exists.
    ++m_refreshes;
    setHelperStatus(m_helper.status());
    m_loginItem.refresh();
    auto reading = m_notifications.authorization();
    const NotificationAuthorization notifications = co_await reading;
    if (!guard) {
        co_return;
    }
    setNotificationStatus(notifications);
    auto probing = m_sudoersRule();
    const bool rule = co_await probing;
    if (!guard) {
        co_return;
    }
    setHasSudoersRule(rule);
    --m_refreshes;
}

QCoro::Task<void> SetupAssistant::perform(SetupStep step) {
    const QPointer<SetupAssistant> guard(this);
    const SetupState state = SetupLogic::state(step, inputs());
    if (state == SetupState::done || state == SetupState::unavailable) {
        co_return;
    }
    const bool todo = state == SetupState::todo;
    switch (step) {
    case SetupStep::helper:
        if (!todo) {
            m_helper.openSystemSettingsLoginItems();
        } else if (const auto registered = m_helper.registerService(); !registered) {
            Log::error(QStringLiteral("helper register failed: ") +
                       registered.error().description());
        }
        break;
    case SetupStep::location:
        if (todo) {
            m_location.requestWhenInUse();
        } else {
            m_location.openLocationServicesSettings();
        }
        break;
    case SetupStep::notifications:
        if (todo) {
            // The answer is stored at once, so the window updates before the following refresh
            // reads the permission again.
            auto requesting = m_notifications.request();
            const NotificationAuthorization answer = co_await requesting;
            if (!guard) {
                co_return;
            }
            setNotificationStatus(answer);
        } else {
            m_notifications.openSettings();
        }
        break;
    case SetupStep::loginItem:
        if (todo) {
            if (m_enableLoginItem) {
                m_enableLoginItem();
            }
        } else {
            m_loginItem.openSystemSettingsLoginItems();
        }
        break;
    }
    // Runs after every action, including those that only open System Settings, so the state is
    // reread once the action has had its effect.
    auto refreshing = refresh();
    co_await refreshing;
}

void SetupAssistant::setHelperStatus(LoginItemStatus status) {
    if (status == m_helperStatus) {
        return;
    }
    m_helperStatus = std::move(status);
    emit inputsChanged();
}

void SetupAssistant::setHasSudoersRule(bool value) {
    if (value == m_hasSudoersRule) {
        return;
    }
    m_hasSudoersRule = value;
    emit inputsChanged();
}

void SetupAssistant::setNotificationStatus(NotificationAuthorization status) {
    if (status == m_notificationStatus) {
        return;
    }
    m_notificationStatus = status;
    emit inputsChanged();
}

} // namespace wyndlark
