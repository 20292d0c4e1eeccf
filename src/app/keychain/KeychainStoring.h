#pragma once

#include "app/keychain/KeychainError.h"

#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// A store of passwords by service and account. Blocking: run on the keychain queue.
class KeychainStoring {
public:
    virtual ~KeychainStoring() = default;

    // The password, or absent when none is saved.
    [[nodiscard]] virtual std::expected<std::optional<QString>, KeychainError>
    get(const QString& service, const QString& account) const = 0;
    [[nodiscard]] virtual std::expected<void, KeychainError>
    set(const QString& service, const QString& account, const QString& value) const = 0;
    // Deleting what is not there succeeds.
    [[nodiscard]] virtual std::expected<void, KeychainError>
    remove(const QString& service, const QString& account) const = 0;
};

} // namespace wyndlark
