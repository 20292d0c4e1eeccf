#pragma once

#include "app/keychain/HotspotSecretStore.h"
#include "app/keychain/KeychainQueue.h"
#include "app/keychain/KeychainStoring.h"

#include <functional>
#include <memory>

namespace wyndlark {

// One keychain item per hotspot SSID under the hotspot service. It remembers the SSID it last
// loaded or wrote, so that saving or deleting after the user switched hotspots also removes the
// previous hotspot's password. Each operation's keychain work is one body on the keychain queue.
// Main thread.
class KeychainHotspotSecretStore final : public HotspotSecretStore {
public:
    KeychainHotspotSecretStore(std::shared_ptr<const KeychainStoring> keychain,
                               KeychainQueue& queue, std::function<QString()> ssidProvider);

    // The bundle identifier followed by ".hotspot".
    [[nodiscard]] static QString service();

    [[nodiscard]] QCoro::Task<Password> load() override;
    [[nodiscard]] QCoro::Task<Password> peek() override;
    [[nodiscard]] QCoro::Task<Change> save(QString password) override;
    [[nodiscard]] QCoro::Task<Change> remove() override;

    [[nodiscard]] const std::optional<QString>& selectedSSID() const { return m_selectedSSID; }

private:
    [[nodiscard]] QString ssid() const;
    [[nodiscard]] std::optional<QString> previous(const QString& ssid) const;
    [[nodiscard]] QCoro::Task<Password> read(QString ssid);

    std::shared_ptr<const KeychainStoring> m_keychain;
    KeychainQueue& m_queue;
    std::function<QString()> m_ssidProvider;
    std::optional<QString> m_selectedSSID;
};

} // namespace wyndlark
