/*
 * Derives each setup step's state from a SetupInputs snapshot, with no side effects. state()
 * dispatches to one helper per step, and isComplete() requires every step in kSetupSteps to be
 * done or unavailable. Only the helper step reads two inputs: the sudoers rule satisfies it unless
 * the daemon is waiting for approval.
 */
#include "app/shell/setup/SetupLogic.h"

#include <algorithm>

namespace wyndlark {

namespace {

SetupState helperState(const SetupInputs& inputs) {
    const LoginItemStatus& status = inputs.helperStatus;
    if (status.is<LoginItemStatus::Enabled>()) {
        return SetupState::done;
    }
    // Only the user can approve a daemon that waits for approval, sudoers rule or not.
    if (status.is<LoginItemStatus::RequiresApproval>()) {
        return SetupState::needsSettings;
    }
    // Elsewhere the sudoers rule stands in for the daemon.
    if (inputs.hasSudoersRule) {
        return SetupState::done;
    }
    return status.is<LoginItemStatus::NotRegistered>() ? SetupState::todo : SetupState::unavailable;
}

SetupState locationState(platform::LocationAuthorization status) {
    using platform::LocationAuthorization;
    switch (status) {
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        return SetupState::needsSettings;
    // Only authorization for always counts as granted; "when in use" is asked for again.
    case LocationAuthorization::authorizedAlways:
        return SetupState::done;
    case LocationAuthorization::notDetermined:
    case LocationAuthorization::authorizedWhenInUse:
        break;
    }
    return SetupState::todo;
}

SetupState notificationsState(NotificationAuthorization status) {
    switch (status) {
    case NotificationAuthorization::denied:
        return SetupState::needsSettings;
    case NotificationAuthorization::granted:
        return SetupState::done;
    // Outside an application bundle, the permission object reports unavailable, which lets setup
    // complete without notifications.
    case NotificationAuthorization::unavailable:
        return SetupState::unavailable;
    case NotificationAuthorization::notDetermined:
        break;
    }
    return SetupState::todo;
}

SetupState loginItemState(const LoginItemStatus& status) {
    if (status.is<LoginItemStatus::Enabled>()) {
        return SetupState::done;
    }
    if (status.is<LoginItemStatus::RequiresApproval>()) {
        return SetupState::needsSettings;
    }
    if (status.is<LoginItemStatus::NotFound>()) {
        return SetupState::unavailable;
    }
    return SetupState::todo;
}

} // namespace

QString rawValue(SetupStep step) {
    switch (step) {
    case SetupStep::helper:
        return QStringLiteral("helper");
    case SetupStep::location:
        return QStringLiteral("location");
    case SetupStep::notifications:
        return QStringLiteral("notifications");
    case SetupStep::loginItem:
        return QStringLiteral("loginItem");
    }
    return {};
}

SetupState SetupLogic::state(SetupStep step, const SetupInputs& inputs) {
    switch (step) {
    case SetupStep::helper:
        return helperState(inputs);
    case SetupStep::location:
        return locationState(inputs.locationStatus);
    case SetupStep::notifications:
        return notificationsState(inputs.notificationStatus);
    case SetupStep::loginItem:
        return loginItemState(inputs.loginItemStatus);
    }
    // Reached only for a value outside the enum's named cases, since each listed step returns from
    // the switch.
    return SetupState::todo;
}

bool SetupLogic::isComplete(const SetupInputs& inputs) {
    return std::ranges::all_of(kSetupSteps, [&](SetupStep step) {
        const SetupState state = SetupLogic::state(step, inputs);
        return state == SetupState::done || state == SetupState::unavailable;
    });
}

} // namespace wyndlark
