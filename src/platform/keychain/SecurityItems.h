#pragma once

#include "platform/keychain/KeychainTypes.h"
#include "platform/keychain/SecurityStatus.h"

#include <QString>

namespace wyndlark::platform::security {

// The keychain's item calls on the simulated machine, with the system's rules: a locked keychain,
// or an access list that does not trust the running executable when its data is read or changed,
// refuses quietly while user interaction is off (-25308), and asks the user (the machine's
// scripted answers) while it is on. References can be had, and items deleted, without the access
// list. Data goes to and comes from the Secret Service; the rest
// lives in the machine's keychain state. Blocking: call them on the keychain thread.
class SecurityItems {
public:
    SecurityItems() = delete;

    // The first matching item: its data and/or reference as asked.
    [[nodiscard]] static Status copyMatching(const ItemQuery& query, CopyResult& result);
    [[nodiscard]] static Status add(const ItemAttributes& attributes);
    // Changes the first matching item.
    [[nodiscard]] static Status update(const ItemQuery& query, const ItemChanges& changes);
    // Deletes every matching item.
    [[nodiscard]] static Status remove(const ItemQuery& query);

    // The identity the access lists know the running executable by: the SHA-256 of its file.
    [[nodiscard]] static QString thisApplicationDigest();
    // The process-wide switch that lets keychain calls show prompts; on at start.
    [[nodiscard]] static bool userInteractionAllowed();
    static void setUserInteractionAllowed(bool allowed);
};

} // namespace wyndlark::platform::security
