/*
 * Maps each setup step and state to the words the setup window shows. Titles and descriptions
 * depend only on the step. A button label is given only for states the user can act on. The
 * warning note depends on step and state, and for the helper also on the inputs. Every function is
 * a stateless switch, and the three shared strings let several steps say the same thing.
 */
#include "app/ui/setup/SetupTexts.h"

namespace wyndlark::ui {

namespace {
const QString kApproval =
    QStringLiteral("Waiting for your approval in System Settings, under Login Items.");
const QString kDenied =
    QStringLiteral("Denied. macOS asks only once, so turn it on in System Settings.");
const QString kNotInBuild = QStringLiteral("Not available in this build.");
} // namespace

QString SetupTexts::title(SetupStep step) {
    switch (step) {
    case SetupStep::helper:
        return QStringLiteral("Helper");
    case SetupStep::location:
        return QStringLiteral("Location");
    case SetupStep::notifications:
        return QStringLiteral("Notifications");
    case SetupStep::loginItem:
        return QStringLiteral("Launch at login");
    }
    // Reached only for a value outside the four enumerators, and it gives an empty string.
    return {};
}

QString SetupTexts::description(SetupStep step) {
    switch (step) {
    case SetupStep::helper:
        return QStringLiteral("Changes the sleep setting for Wyndlark and nothing else.");
    case SetupStep::location:
        return QStringLiteral("Needed to find your phone\u2019s hotspot and reconnect to it with "
                              "the lid closed.");
    case SetupStep::notifications:
        return QStringLiteral("Warns you before a session ends.");
    case SetupStep::loginItem:
        return QStringLiteral("Opens Wyndlark when you sign in.");
    }
    return {};
}

std::optional<QString> SetupTexts::buttonLabel(SetupStep step, SetupState state) {
    // needsSettings wins for every step: location in needsSettings gets "Open Settings", not
    // "Allow".
    if (state == SetupState::needsSettings) {
        return QStringLiteral("Open Settings");
    }
    if (state != SetupState::todo) {
        return std::nullopt;
    }
    switch (step) {
    case SetupStep::helper:
        return QStringLiteral("Approve");
    case SetupStep::location:
    case SetupStep::notifications:
        return QStringLiteral("Allow");
    case SetupStep::loginItem:
        return QStringLiteral("Turn on");
    }
    return std::nullopt;
}

std::optional<QString> SetupTexts::note(SetupStep step, SetupState state,
                                        const SetupInputs& inputs) {
    switch (step) {
    case SetupStep::helper:
        // A helper counts as done without an Enabled login item when the installer's sudoers rule
        // covers it, and the note says which. With the login item Enabled there is no note.
        if (state == SetupState::done && !inputs.helperStatus.is<LoginItemStatus::Enabled>() &&
            inputs.hasSudoersRule) {
            return QStringLiteral("Covered by the sudoers rule from the installer.");
        }
        if (state == SetupState::needsSettings) {
            return kApproval;
        }
        if (state == SetupState::unavailable) {
            return QStringLiteral("macOS cannot find the helper. Move Wyndlark to Applications.");
        }
        break;
    // Location has no unavailable text, so an unavailable location shows no warning.
    case SetupStep::location:
        if (state == SetupState::needsSettings) {
            return kDenied;
        }
        break;
    case SetupStep::notifications:
        if (state == SetupState::needsSettings) {
            return kDenied;
        }
        if (state == SetupState::unavailable) {
            return kNotInBuild;
        }
        break;
    case SetupStep::loginItem:
        if (state == SetupState::needsSettings) {
            return kApproval;
        }
        if (state == SetupState::unavailable) {
            return kNotInBuild;
        }
        break;
    }
    return std::nullopt;
}

QString SetupTexts::markerLabel(SetupState state) {
    // Every state other than done reads as Pending, including needsSettings and unavailable.
    return state == SetupState::done ? QStringLiteral("Done") : QStringLiteral("Pending");
}

} // namespace wyndlark::ui
