/*
 * Binds each deprecated file-keychain function by name at the moment it is used and turns its
 * status into a KeychainError. Every wrapper first asks LegacyKeychainFunctions whether its symbol
 * exists and, when it does not, gives the unimplemented status instead of calling it, so a system
 * without the function fails only the operation that needs it. A nonzero status from a present
 * function becomes the error as it is; zero means success and the out-parameter is returned.
 * PromptSwitch::system packs the get and set calls of the prompt switch into two closures that
 * withPrompts reads, sets and then restores.
 */
#include "app/keychain/LegacyKeychain.h"

#include "platform/keychain/LegacyKeychainFunctions.h"

namespace wyndlark {

using platform::security::LegacyKeychainFunctions;
namespace security = platform::security;

namespace {

// Asked again at each call; this file keeps no record of earlier answers.
bool bound(QStringView name) {
    return LegacyKeychainFunctions::exists(name);
}

// The error of every wrapper whose function is absent; unlock, which returns a bare status, gives
// the same code unwrapped.
std::unexpected<KeychainError> missing() {
    return std::unexpected(KeychainError{security::kUnimplemented});
}

} // namespace

std::expected<LegacyKeychain::PromptSwitch, KeychainError> LegacyKeychain::PromptSwitch::system() {
    // Both halves are checked before anything is returned, so no switch is handed out that could
    // set the setting but not read it, or read it but not put it back.
    if (!bound(u"SecKeychainGetUserInteractionAllowed") ||
        !bound(u"SecKeychainSetUserInteractionAllowed")) {
        return missing();
    }
    return PromptSwitch{
        [] {
            // Allowed unless the system says otherwise.
            bool allowed = true;
            // The status travels with the flag so withPrompts can refuse to run its body when the
            // read failed.
            const Status status = LegacyKeychainFunctions::getUserInteractionAllowed(allowed);
            return std::pair{status, allowed};
        },
        [](bool allowed) { return LegacyKeychainFunctions::setUserInteractionAllowed(allowed); },
    };
}

std::expected<security::KeychainRef, KeychainError>
LegacyKeychain::keychain(const security::KeychainItemRef& item) {
    if (!bound(u"SecKeychainItemCopyKeychain")) {
        return missing();
    }
    // Returned only when the call reports zero; on any other status it is dropped and the error is
    // returned.
    security::KeychainRef keychain;
    if (const Status status = LegacyKeychainFunctions::itemCopyKeychain(item, keychain);
        status != 0) {
        return std::unexpected(KeychainError{status});
    }
    return keychain;
}

std::expected<bool, KeychainError>
LegacyKeychain::isLocked(const std::optional<security::KeychainRef>& keychain) {
    if (!bound(u"SecKeychainGetStatus")) {
        return missing();
    }
    std::uint32_t status = 0;
    if (const Status result = LegacyKeychainFunctions::keychainGetStatus(keychain, status);
        result != 0) {
        return std::unexpected(KeychainError{result});
    }
    // The status word is a bit set: the keychain counts as locked exactly when the unlock bit is
    // clear, so a word of 0 reads as locked.
    return (status & LegacyKeychainFunctions::kUnlockState) == 0;
}

std::expected<security::TrustedApplication, KeychainError> LegacyKeychain::thisApplication() {
    if (!bound(u"SecTrustedApplicationCreateFromPath")) {
        return missing();
    }
    security::TrustedApplication application;
    // std::nullopt as the path stands for the running application itself rather than one found at
    // a path.
    if (const Status status =
            LegacyKeychainFunctions::trustedApplicationCreateFromPath(std::nullopt, application);
        status != 0) {
        return std::unexpected(KeychainError{status});
    }
    return application;
}

std::expected<security::KeychainAccess, KeychainError>
LegacyKeychain::access(const QString& descriptor,
                       const std::vector<security::TrustedApplication>& trusting) {
    if (!bound(u"SecAccessCreate")) {
        return missing();
    }
    security::KeychainAccess access;
    if (const Status status = LegacyKeychainFunctions::accessCreate(descriptor, trusting, access);
        status != 0) {
        return std::unexpected(KeychainError{status});
    }
    return access;
}

LegacyKeychain::Status
LegacyKeychain::unlock(const std::optional<security::KeychainRef>& keychain) {
    if (!bound(u"SecKeychainUnlock")) {
        return security::kUnimplemented;
    }
    // The false argument supplies no password from here, which leaves the asking to the system.
    return LegacyKeychainFunctions::keychainUnlock(keychain, false);
}

} // namespace wyndlark
