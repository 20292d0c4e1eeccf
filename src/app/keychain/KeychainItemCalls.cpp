/*
 * Forwards each item call, with its arguments unchanged, to the matching SecurityItems function
 * and returns its status as it comes; copyMatching leaves filling `result` to SecurityItems.
 */
#include "app/keychain/KeychainItemCalls.h"

#include "platform/keychain/SecurityItems.h"

namespace wyndlark {

using platform::security::SecurityItems;

// No status is mapped or retried here; KeychainStore does that with the returned value.
KeychainItemCalls::Status
SecurityItemCalls::copyMatching(const platform::security::ItemQuery& query,
                                platform::security::CopyResult& result) const {
    return SecurityItems::copyMatching(query, result);
}

KeychainItemCalls::Status
SecurityItemCalls::add(const platform::security::ItemAttributes& attributes) const {
    return SecurityItems::add(attributes);
}

KeychainItemCalls::Status
SecurityItemCalls::update(const platform::security::ItemQuery& query,
                          const platform::security::ItemChanges& changes) const {
    return SecurityItems::update(query, changes);
}

KeychainItemCalls::Status
SecurityItemCalls::remove(const platform::security::ItemQuery& query) const {
    return SecurityItems::remove(query);
}

} // namespace wyndlark
