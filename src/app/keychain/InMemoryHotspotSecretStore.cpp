/*
 * Holds the hotspot password in one optional member with no selection or SSID, so load and peek
 * both return it, and save and remove report an empty change.
 */
#include "app/keychain/InMemoryHotspotSecretStore.h"

namespace wyndlark {

QCoro::Task<HotspotSecretStore::Password> InMemoryHotspotSecretStore::load() {
    co_return m_password;
}

QCoro::Task<HotspotSecretStore::Password> InMemoryHotspotSecretStore::peek() {
    co_return m_password;
}

QCoro::Task<HotspotSecretStore::Change> InMemoryHotspotSecretStore::save(QString password) {
    m_password = std::move(password);
    co_return HotspotPasswordChange{};
}

QCoro::Task<HotspotSecretStore::Change> InMemoryHotspotSecretStore::remove() {
    m_password.reset();
    co_return HotspotPasswordChange{};
}

} // namespace wyndlark
