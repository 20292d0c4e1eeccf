#pragma once

#include "app/keychain/HotspotPasswordChange.h"
#include "app/keychain/KeychainError.h"

#include <QCoroTask>
#include <QString>
#include <expected>
#include <optional>

namespace wyndlark {

// The settings window's store of the backup hotspot's password. Main thread.
class HotspotSecretStore {
public:
    using Password = std::expected<std::optional<QString>, KeychainError>;
    using Change = std::expected<HotspotPasswordChange, KeychainError>;

    virtual ~HotspotSecretStore() = default;
    // The configured hotspot's password, remembering that hotspot as the selected one.
    [[nodiscard]] virtual QCoro::Task<Password> load() = 0;
    // The same without changing what is selected.
    [[nodiscard]] virtual QCoro::Task<Password> peek() = 0;
    [[nodiscard]] virtual QCoro::Task<Change> save(QString password) = 0;
    [[nodiscard]] virtual QCoro::Task<Change> remove() = 0;
};

} // namespace wyndlark
