/*
 * Answers the system's legacy keychain calls from the simulated KeychainState under root(), each
 * returning a Status. kNotAvailable is returned whenever the state cannot be read or stored. The
 * prompt-switch calls first replay the queued fault statuses and only touch SecurityItems' flag on
 * kSuccess. keychainUnlock records each prompt it shows and consumes the queued answers in order.
 */
#include "platform/keychain/LegacyKeychainFunctions.h"

#include "platform/PlatformRoot.h"
#include "platform/keychain/KeychainState.h"
#include "platform/keychain/SecurityItems.h"
#include "runtime/posix/ReadFile.h"

#include <QCryptographicHash>

namespace wyndlark::platform::security {

bool LegacyKeychainFunctions::exists(QStringView name) {
    const auto state = KeychainState::read(root());
    // If the state cannot be read, every function counts as missing.
    return state && !state->missingFunctions.contains(name);
}

Status LegacyKeychainFunctions::getUserInteractionAllowed(bool& allowed) {
    const auto state = KeychainState::read(root());
    if (!state) {
        return kNotAvailable;
    }
    // The configured read status is returned as it is; `allowed` is set only on kSuccess and left
    // untouched otherwise.
    const Status status = state->switchReadStatus;
    if (status == kSuccess) {
        allowed = SecurityItems::userInteractionAllowed();
    }
    return status;
}

Status LegacyKeychainFunctions::setUserInteractionAllowed(bool allowed) {
    Status status = kSuccess;
    if (!KeychainState::update(root(), [&](KeychainState& state) {
            // Each call uses up the first queued write status; with an empty queue the write
            // succeeds. A queue of [failure, success] fails the first call without changing the
            // switch and lets the second one through.
            if (!state.switchWriteStatuses.empty()) {
                status = state.switchWriteStatuses.front();
                state.switchWriteStatuses.erase(state.switchWriteStatuses.begin());
            }
        })) {
        return kNotAvailable;
    }
    // The flag changes only after the state holding the used-up status has been stored, and only
    // on kSuccess.
    if (status == kSuccess) {
        SecurityItems::setUserInteractionAllowed(allowed);
    }
    return status;
}

Status LegacyKeychainFunctions::itemCopyKeychain(const KeychainItemRef& item,
                                                 KeychainRef& keychain) {
    auto state = KeychainState::read(root());
    if (!state) {
        return kNotAvailable;
    }
    // Only checks that the reference's keychain name is in the search list; the item itself is not
    // looked up.
    if (!state->keychain(item.keychain.name)) {
        return kNoSuchKeychain;
    }
    keychain = item.keychain;
    return kSuccess;
}

Status LegacyKeychainFunctions::keychainGetStatus(const std::optional<KeychainRef>& keychain,
                                                  std::uint32_t& status) {
    auto state = KeychainState::read(root());
    if (!state) {
        return kNotAvailable;
    }
    const KeychainState::Keychain* found =
        state->keychain(keychain ? keychain->name : state->defaultKeychain);
    if (!found) {
        return kNoSuchKeychain;
    }
    // A locked keychain lacks the unlock bit; the read and write permission bits are always set.
    status = (found->locked ? 0 : kUnlockState) | kReadPermission | kWritePermission;
    return kSuccess;
}

Status LegacyKeychainFunctions::trustedApplicationCreateFromPath(const std::optional<QString>& path,
                                                                 TrustedApplication& application) {
    // No path means this application's own digest.
    if (!path) {
        application = {SecurityItems::thisApplicationDigest()};
        return kSuccess;
    }
    const auto executable = runtime::posix::readRegularFile(*path);
    if (!executable) {
        return kParam;
    }
    // The digest is the lowercase hex SHA-256 of the file's bytes, 64 characters long.
    application = {QString::fromLatin1(
        QCryptographicHash::hash(*executable, QCryptographicHash::Sha256).toHex())};
    return kSuccess;
}

Status LegacyKeychainFunctions::accessCreate(const QString& descriptor,
                                             const std::vector<TrustedApplication>& trusted,
                                             KeychainAccess& access) {
    access = {descriptor, trusted};
    return kSuccess;
}

Status LegacyKeychainFunctions::keychainUnlock(const std::optional<KeychainRef>& keychain,
                                               bool usePassword) {
    // A password unlock always fails, before the state is read.
    if (usePassword) {
        return kAuthFailed;
    }
    Status status = kSuccess;
    if (!KeychainState::update(root(), [&](KeychainState& state) {
            const QString name = keychain ? keychain->name : state.defaultKeychain;
            KeychainState::Keychain* found = state.keychain(name);
            if (!found) {
                status = kNoSuchKeychain;
                return;
            }
            // An already unlocked keychain succeeds with no prompt and uses up no answer.
            if (!found->locked) {
                return;
            }
            // With interaction off, no prompt is recorded and no answer is used up.
            if (!SecurityItems::userInteractionAllowed()) {
                status = kInteractionNotAllowed;
                return;
            }
            // The prompt is recorded before the answer is taken. "stayLocked" leaves the keychain
            // locked but keeps kSuccess, and an empty queue counts as "cancel".
            state.prompts.push_back({QStringLiteral("unlock"), name, {}, {}});
            const QString answer = state.unlockAnswers.isEmpty() ? QStringLiteral("cancel")
                                                                 : state.unlockAnswers.takeFirst();
            if (answer == u"unlock") {
                found->locked = false;
            } else if (answer != u"stayLocked") {
                status = kUserCanceled;
            }
        })) {
        // If the update fails, the result is kNotAvailable, whatever status the change had set.
        return kNotAvailable;
    }
    return status;
}

} // namespace wyndlark::platform::security
