/*
 * Saves and looks up Wi-Fi passwords in the Secret Service. The key is built from the machine
 * root, the "System" keychain, the AirPort description and the network name, so save and lookup
 * with the same root and SSID address one item.
 */
#include "platform/keychain/AirPortPasswords.h"

#include "platform/keychain/SecretServiceStore.h"

namespace wyndlark::platform::security {

namespace {

SecretServiceStore::Key keyOf(const QString& root, const QString& ssid) {
    return {root, QStringLiteral("System"), QString::fromLatin1(AirPortPasswords::kDescription),
            ssid};
}

} // namespace

std::expected<void, QString> AirPortPasswords::save(const QString& root, const QString& ssid,
                                                    const QString& password) {
    // The password is stored as UTF-8 bytes, which lookup decodes back.
    return SecretServiceStore::store(keyOf(root, ssid), ssid, password.toUtf8());
}

std::expected<std::optional<QString>, QString> AirPortPasswords::lookup(const QString& root,
                                                                        const QString& ssid) {
    auto found = SecretServiceStore::lookup(keyOf(root, ssid));
    if (!found) {
        return std::unexpected(found.error());
    }
    // An empty result means no item was found and is not an error, so it stays apart from store
    // failures.
    if (!*found) {
        return std::optional<QString>();
    }
    return std::optional<QString>(QString::fromUtf8(**found));
}

} // namespace wyndlark::platform::security
