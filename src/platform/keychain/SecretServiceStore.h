#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace wyndlark::platform::security {

// The item data of the simulated keychains, in the Secret Service of the session bus. Each secret
// is stored as raw bytes (any byte sequence, also invalid UTF-8) under attributes that name the
// platform root, so that the items of the user and of other machines are never read or touched.
// Blocking: call it on the keychain thread. Errors are texts.
class SecretServiceStore {
public:
    struct Key {
        QString root;
        QString keychain;
        QString service;
        QString account;
    };

    [[nodiscard]] static std::expected<void, QString> store(const Key& key, const QString& label,
                                                            const QByteArray& data);
    // Absent when no secret is stored under the key.
    [[nodiscard]] static std::expected<std::optional<QByteArray>, QString> lookup(const Key& key);
    [[nodiscard]] static std::expected<void, QString> clear(const Key& key);
};

} // namespace wyndlark::platform::security
