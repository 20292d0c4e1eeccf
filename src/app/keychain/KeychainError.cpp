/*
 * Renders a keychain status as text and sorts it into a hotspot password problem.
 */
#include "app/keychain/KeychainError.h"

#include "platform/keychain/SecurityStatus.h"

namespace wyndlark {

QString KeychainError::errorDescription() const {
    // Statuses with no system message fall back to the number, written after "OSStatus ".
    if (const auto message = platform::security::errorMessage(status)) {
        return QStringLiteral("keychain: ") + *message;
    }
    return QStringLiteral("OSStatus ") + QString::number(status);
}

HotspotPasswordProblem KeychainError::problem() const {
    using namespace platform::security;
    // The same three statuses KeychainStore counts as unreadable.
    if (status == kInteractionNotAllowed || status == kAuthFailed || status == kInvalidOwnerEdit) {
        return HotspotPasswordProblem::Unreadable{};
    }
    return HotspotPasswordProblem::Error{errorDescription()};
}

} // namespace wyndlark
