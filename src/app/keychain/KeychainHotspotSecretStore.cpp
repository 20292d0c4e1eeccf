/*
 * Stores the hotspot password as one keychain item per trimmed SSID, doing every read and write on
 * the keychain queue and resuming on the main thread. The SSID comes from the provider at the
 * start of each operation. load records it as selected before reading. save and remove record it
 * only after their keychain work succeeds, and in that work they also delete the entry of a
 * different previously selected SSID.
 */
#include "app/keychain/KeychainHotspotSecretStore.h"

#include "wyndlark/BuildConfig.h"

namespace wyndlark {

// The queue is held by reference and has to outlive the store.
KeychainHotspotSecretStore::KeychainHotspotSecretStore(
    std::shared_ptr<const KeychainStoring> keychain, KeychainQueue& queue,
    std::function<QString()> ssidProvider)
    : m_keychain(std::move(keychain))
    , m_queue(queue)
    , m_ssidProvider(std::move(ssidProvider)) {}

QString KeychainHotspotSecretStore::service() {
    return QString::fromUtf8(build::kBundleIdentifier) + QStringLiteral(".hotspot");
}

QString KeychainHotspotSecretStore::ssid() const {
    return m_ssidProvider().trimmed();
}

// Absent before any load or successful change, and when the SSID is unchanged: with "Home"
// selected, "Phone" gives "Home" and "Home" gives nothing.
std::optional<QString> KeychainHotspotSecretStore::previous(const QString& ssid) const {
    if (m_selectedSSID && *m_selectedSSID != ssid) {
        return m_selectedSSID;
    }
    return std::nullopt;
}

QCoro::Task<HotspotSecretStore::Password> KeychainHotspotSecretStore::read(QString ssid) {
    // The body captures its own copy of the keychain pointer and the SSID, so it reaches no member
    // of the store from the queue's thread.
    auto reading =
        m_queue.run([keychain = m_keychain, ssid] { return keychain->get(service(), ssid); });
    co_return co_await reading;
}

QCoro::Task<HotspotSecretStore::Password> KeychainHotspotSecretStore::load() {
    const QString current = ssid();
    // Selected before the read, so that it holds even when the read fails.
    m_selectedSSID = current;
    auto reading = read(current);
    co_return co_await reading;
}

QCoro::Task<HotspotSecretStore::Password> KeychainHotspotSecretStore::peek() {
    auto reading = read(ssid());
    co_return co_await reading;
}

QCoro::Task<HotspotSecretStore::Change> KeychainHotspotSecretStore::save(QString password) {
    const QString current = ssid();
    const std::optional<QString> old = previous(current);
    auto writing = m_queue.run(
        [keychain = m_keychain, current, old, password]() -> std::expected<void, KeychainError> {
            // The new password is written before the old entry goes, so a failed write leaves both
            // entries as they were; with "Home" selected, saving for "Phone" writes "Phone",
            // deletes "Home" and reports {"Phone", "Home"}.
            if (auto stored = keychain->set(service(), current, password); !stored) {
                return stored;
            }
            if (old) {
                return keychain->remove(service(), *old);
            }
            return {};
        });
    const auto written = co_await writing;
    if (!written) {
        co_return std::unexpected(written.error());
    }
    // Left unchanged on failure, so the next save again names the old SSID for deletion.
    m_selectedSSID = current;
    co_return HotspotPasswordChange{current, old};
}

QCoro::Task<HotspotSecretStore::Change> KeychainHotspotSecretStore::remove() {
    const QString current = ssid();
    const std::optional<QString> old = previous(current);
    auto deleting =
        m_queue.run([keychain = m_keychain, current, old]() -> std::expected<void, KeychainError> {
            if (auto removed = keychain->remove(service(), current); !removed) {
                return removed;
            }
            if (old) {
                return keychain->remove(service(), *old);
            }
            return {};
        });
    const auto deleted = co_await deleting;
    if (!deleted) {
        co_return std::unexpected(deleted.error());
    }
    m_selectedSSID = current;
    co_return HotspotPasswordChange{current, old};
}

} // namespace wyndlark
