#pragma once

#include "app/keychain/HotspotSecretStore.h"

namespace wyndlark {

// Keeps the password in memory; nothing fails. Main thread.
class InMemoryHotspotSecretStore final : public HotspotSecretStore {
public:
    [[nodiscard]] QCoro::Task<Password> load() override;
    [[nodiscard]] QCoro::Task<Password> peek() override;
    // Changes name no SSID.
    [[nodiscard]] QCoro::Task<Change> save(QString password) override;
    [[nodiscard]] QCoro::Task<Change> remove() override;

private:
    std::optional<QString> m_password;
};

} // namespace wyndlark
