#pragma once

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark::platform::security {

// The passwords the simulated machine saved for Wi-Fi networks: items of its System keychain with
// the description "AirPort network password" and the network's name as account, their data in
// the Secret Service like every keychain item of the machine. Blocking. Errors are texts.
class AirPortPasswords {
public:
    AirPortPasswords() = delete;

    static constexpr const char* kDescription = "AirPort network password";

    [[nodiscard]] static std::expected<void, QString> save(const QString& root, const QString& ssid,
                                                           const QString& password);
    // Absent when the machine saved no password for the network.
    [[nodiscard]] static std::expected<std::optional<QString>, QString> lookup(const QString& root,
                                                                               const QString& ssid);
};

} // namespace wyndlark::platform::security
