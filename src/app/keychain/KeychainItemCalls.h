/*
 * Declares the four item calls KeychainStore makes (copy, add, update and remove) as a virtual
 * interface, so another implementation can stand in for the system one. Each returns the raw
 * Security status and leaves its meaning to the caller.
 */
#pragma once

#include "platform/keychain/KeychainTypes.h"
#include "platform/keychain/SecurityStatus.h"

namespace wyndlark {

// The keychain item calls the store issues. The live form, SecurityItemCalls, goes to the
// system's keychain.
class KeychainItemCalls {
public:
    using Status = platform::security::Status;

    virtual ~KeychainItemCalls() = default;
    // KeychainStore sets returnData or returnRef on the query and afterwards reads result.data or
    // result.ref.
    [[nodiscard]] virtual Status copyMatching(const platform::security::ItemQuery& query,
                                              platform::security::CopyResult& result) const = 0;
    [[nodiscard]] virtual Status
    add(const platform::security::ItemAttributes& attributes) const = 0;
    // The changes carry new data, or a new service when KeychainStore renames its staging item.
    [[nodiscard]] virtual Status update(const platform::security::ItemQuery& query,
                                        const platform::security::ItemChanges& changes) const = 0;
    [[nodiscard]] virtual Status remove(const platform::security::ItemQuery& query) const = 0;
};

class SecurityItemCalls final : public KeychainItemCalls {
public:
    [[nodiscard]] Status copyMatching(const platform::security::ItemQuery& query,
                                      platform::security::CopyResult& result) const override;
    [[nodiscard]] Status add(const platform::security::ItemAttributes& attributes) const override;
    [[nodiscard]] Status update(const platform::security::ItemQuery& query,
                                const platform::security::ItemChanges& changes) const override;
    [[nodiscard]] Status remove(const platform::security::ItemQuery& query) const override;
};

} // namespace wyndlark
