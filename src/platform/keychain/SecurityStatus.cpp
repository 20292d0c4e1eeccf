/*
 * Maps each named status constant to the system's sentence for it. Any other value, whether
 * zero-free, positive or negative, falls to the default case and yields no text, so the caller
 * decides how to show an unknown code.
 */
#include "platform/keychain/SecurityStatus.h"

namespace wyndlark::platform::security {

std::optional<QString> errorMessage(Status status) {
    switch (status) {
    case kSuccess:
        return QStringLiteral("No error.");
    case kUnimplemented:
        return QStringLiteral("Function or operation not implemented.");
    case kParam:
        return QStringLiteral("One or more parameters passed to a function were not valid.");
    case kUserCanceled:
        return QStringLiteral("User canceled the operation.");
    case kInvalidOwnerEdit:
        return QStringLiteral("Invalid attempt to change the owner of this item.");
    case kNotAvailable:
        return QStringLiteral("No keychain is available. You may need to restart your computer.");
    case kAuthFailed:
        return QStringLiteral("The user name or passphrase you entered is not correct.");
    case kNoSuchKeychain:
        return QStringLiteral("The specified keychain could not be found.");
    case kDuplicateItem:
        return QStringLiteral("The specified item already exists in the keychain.");
    case kItemNotFound:
        return QStringLiteral("The specified item could not be found in the keychain.");
    case kInteractionNotAllowed:
        return QStringLiteral("User interaction is not allowed.");
    // Reached for every code not listed above, such as -25243, which yields std::nullopt rather
    // than a generic sentence.
    default:
        return std::nullopt;
    }
}

} // namespace wyndlark::platform::security
