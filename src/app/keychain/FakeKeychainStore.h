#pragma once

#include "app/keychain/KeychainStoring.h"

#include <QSet>
#include <QStringList>
#include <map>
#include <mutex>

namespace wyndlark {

// An in-memory password store for tests, callable from any thread. Keys are "service/account".
class FakeKeychainStore final : public KeychainStoring {
public:
    [[nodiscard]] std::expected<std::optional<QString>, KeychainError>
    get(const QString& service, const QString& account) const override;
    [[nodiscard]] std::expected<void, KeychainError>
    set(const QString& service, const QString& account, const QString& value) const override;
    [[nodiscard]] std::expected<void, KeychainError> remove(const QString& service,
                                                            const QString& account) const override;

    // Items whose get fails with -25293, as another build's would.
    void setUnreadable(const QString& service, const QString& account);
    [[nodiscard]] std::map<QString, QString> items() const;
    // Keys deleted so far, oldest first.
    [[nodiscard]] QStringList deletes() const;

private:
    mutable std::mutex m_lock;
    mutable std::map<QString, QString> m_items;
    QSet<QString> m_unreadable;
    mutable QStringList m_deletes;
};

} // namespace wyndlark
