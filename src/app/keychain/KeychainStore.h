#pragma once

#include "app/keychain/KeychainItemCalls.h"
#include "app/keychain/KeychainStoring.h"
#include "app/keychain/LegacyKeychain.h"
#include "platform/keychain/KeychainTypes.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wyndlark {

// Generic-password items in the user's file keychains that only this build may read without
// asking. Reads never prompt; an add or delete that the system refuses quietly is retried once
// with prompts allowed; a locked keychain gets exactly one unlock prompt per set; an item that
// another build created (and this one cannot read) is replaced through a staging item, so that a
// successful set always leaves one readable item and no staging item. A copyable value; blocking:
// run it on the keychain queue.
class KeychainStore final : public KeychainStoring {
public:
    // The access descriptor of every item this store creates.
    static constexpr const char* kAccessDescriptor = "Wyndlark hotspot password";
    // Appended to the service of the staging item of a replacement.
    static constexpr const char* kStagingSuffix = ".replacing";

    // Limits look-ups to these keychains when an operation names none; absent: the default list.
    std::optional<std::vector<platform::security::KeychainRef>> searchList;
    // Where new items go; absent: the default keychain.
    std::optional<platform::security::KeychainRef> newItems;
    std::shared_ptr<const KeychainItemCalls> calls = std::make_shared<SecurityItemCalls>();
    // Absent: the system's switch, looked up for every operation.
    std::optional<LegacyKeychain::PromptSwitch> prompts;

    [[nodiscard]] std::expected<std::optional<QString>, KeychainError>
    get(const QString& service, const QString& account) const override;
    [[nodiscard]] std::expected<void, KeychainError>
    set(const QString& service, const QString& account, const QString& value) const override;
    // Removes the item and any staging item.
    [[nodiscard]] std::expected<void, KeychainError> remove(const QString& service,
                                                            const QString& account) const override;

private:
    using Status = std::int32_t;
    using Keychain = std::optional<platform::security::KeychainRef>;
    struct Read {
        Status status = 0;
        std::optional<QByteArray> data;
    };

    [[nodiscard]] std::expected<Read, KeychainError>
    read(const QString& service, const QString& account, const Keychain& in) const;
    [[nodiscard]] std::expected<void, KeychainError> set(const QString& service,
                                                         const QString& account,
                                                         const QByteArray& data,
                                                         bool unlocked) const;
    [[nodiscard]] std::expected<void, KeychainError>
    add(const QString& service, const QString& account, const QByteArray& data,
        const QString& label, const Keychain& to) const;
    [[nodiscard]] std::expected<Keychain, KeychainError>
    keychainHolding(const QString& service, const QString& account) const;
    [[nodiscard]] std::expected<bool, KeychainError> isLocked(const Keychain& keychain) const;
    [[nodiscard]] std::expected<void, KeychainError> replaceUnreadable(const QString& service,
                                                                       const QString& account,
                                                                       const QByteArray& data,
                                                                       const Keychain& in) const;
    [[nodiscard]] platform::security::ItemQuery
    query(const QString& service, const QString& account, const Keychain& in) const;
    [[nodiscard]] std::expected<void, KeychainError>
    deleteItem(const QString& service, const QString& account, const Keychain& in) const;
    // Runs a call with prompts off and gives its status.
    [[nodiscard]] std::expected<Status, KeychainError>
    quietly(const std::function<Status()>& call) const;
    [[nodiscard]] std::expected<Status, KeychainError>
    withPrompts(const std::function<Status()>& call) const;
    void removeStaging(const QString& service, const QString& account) const;
};

} // namespace wyndlark
