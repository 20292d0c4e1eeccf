/*
 * Keeps passwords in a map keyed by service and account, guarded by one mutex that every method
 * takes, so the const store interface can still change its mutable members. Tests mark keys
 * unreadable to make get fail, and read back the stored items and the order of deletions.
 */
#include "app/keychain/FakeKeychainStore.h"

#include "platform/keychain/SecurityStatus.h"

namespace wyndlark {

namespace {

// Service "svc" and account "Home" give the key "svc/Home".
QString keyOf(const QString& service, const QString& account) {
    return service + QLatin1Char('/') + account;
}

} // namespace

std::expected<std::optional<QString>, KeychainError>
FakeKeychainStore::get(const QString& service, const QString& account) const {
    std::lock_guard lock(m_lock);
    const QString key = keyOf(service, account);
    // An unreadable key fails even when it holds a value; set and remove ignore the mark.
    if (m_unreadable.contains(key)) {
        return std::unexpected(KeychainError{platform::security::kAuthFailed});
    }
    const auto found = m_items.find(key);
    if (found == m_items.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::expected<void, KeychainError>
FakeKeychainStore::set(const QString& service, const QString& account, const QString& value) const {
    std::lock_guard lock(m_lock);
    m_items[keyOf(service, account)] = value;
    return {};
}

std::expected<void, KeychainError> FakeKeychainStore::remove(const QString& service,
                                                             const QString& account) const {
    std::lock_guard lock(m_lock);
    const QString key = keyOf(service, account);
    // Logged before erasing, so removing an absent key is still recorded.
    m_deletes << key;
    m_items.erase(key);
    return {};
}

void FakeKeychainStore::setUnreadable(const QString& service, const QString& account) {
    std::lock_guard lock(m_lock);
    m_unreadable.insert(keyOf(service, account));
}

std::map<QString, QString> FakeKeychainStore::items() const {
    std::lock_guard lock(m_lock);
    return m_items;
}

QStringList FakeKeychainStore::deletes() const {
    std::lock_guard lock(m_lock);
    return m_deletes;
}

} // namespace wyndlark
