#pragma once

#include "platform/keychain/KeychainTypes.h"
#include "platform/keychain/SecurityStatus.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace wyndlark::platform::security {

// The deprecated file-keychain functions on the simulated machine. The system binds them at run
// time by name, and a machine may lack some (its keychain state lists them): a caller asks
// `exists` first, as it would look a symbol up. While the keychain state cannot be read, none
// exists and those that read it find no keychain available. Blocking: call them on the keychain
// thread.
class LegacyKeychainFunctions {
public:
    LegacyKeychainFunctions() = delete;

    // Bits of a keychain's status.
    static constexpr std::uint32_t kUnlockState = 1;
    static constexpr std::uint32_t kReadPermission = 2;
    static constexpr std::uint32_t kWritePermission = 4;

    // Whether the machine has the function of this name.
    [[nodiscard]] static bool exists(QStringView name);

    // SecKeychainGetUserInteractionAllowed, SecKeychainSetUserInteractionAllowed: the process-wide
    // prompt switch; the machine may make either fail.
    [[nodiscard]] static Status getUserInteractionAllowed(bool& allowed);
    [[nodiscard]] static Status setUserInteractionAllowed(bool allowed);
    // SecKeychainItemCopyKeychain.
    [[nodiscard]] static Status itemCopyKeychain(const KeychainItemRef& item,
                                                 KeychainRef& keychain);
    // SecKeychainGetStatus; absent: the default keychain.
    [[nodiscard]] static Status keychainGetStatus(const std::optional<KeychainRef>& keychain,
                                                  std::uint32_t& status);
    // SecTrustedApplicationCreateFromPath; no path: the running executable.
    [[nodiscard]] static Status trustedApplicationCreateFromPath(const std::optional<QString>& path,
                                                                 TrustedApplication& application);
    // SecAccessCreate.
    [[nodiscard]] static Status accessCreate(const QString& descriptor,
                                             const std::vector<TrustedApplication>& trusted,
                                             KeychainAccess& access);
    // SecKeychainUnlock. Without a password it asks the user for the keychain's password (the
    // machine's scripted answer); this machine knows no keychain passwords, so a given one fails.
    [[nodiscard]] static Status keychainUnlock(const std::optional<KeychainRef>& keychain,
                                               bool usePassword);
};

} // namespace wyndlark::platform::security
