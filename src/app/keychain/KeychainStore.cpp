/*
 * Reads and writes generic password items through KeychainItemCalls, wrapping each call so that
 * prompts are off unless a retry asks for them. set updates an existing item in the keychain that
 * holds it and adds a missing one. For an unreadable item, set replaces it through a staging item
 * under a suffixed service, or unlocks its locked keychain with a prompt and tries once more.
 * remove deletes the item and any staging leftover, treating not found as done.
 */
#include "app/keychain/KeychainStore.h"

#include "platform/keychain/SecurityStatus.h"

namespace wyndlark {

namespace security = platform::security;

namespace {

bool isUnreadable(std::int32_t status) {
    return status == security::kInteractionNotAllowed || status == security::kAuthFailed ||
           status == security::kInvalidOwnerEdit;
}

std::unexpected<KeychainError> failure(std::int32_t status) {
    return std::unexpected(KeychainError{status});
}

QString staging(const QString& service) {
    return service + QString::fromLatin1(KeychainStore::kStagingSuffix);
}

} // namespace

// An unexpected result comes from LegacyKeychain::withPrompts itself; the call's own status, good
// or bad, arrives as the value.
std::expected<KeychainStore::Status, KeychainError>
KeychainStore::quietly(const std::function<Status()>& call) const {
    return LegacyKeychain::withPrompts(false, prompts, call);
}

std::expected<KeychainStore::Status, KeychainError>
KeychainStore::withPrompts(const std::function<Status()>& call) const {
    return LegacyKeychain::withPrompts(true, prompts, call);
}

// A named keychain narrows the search to it alone; otherwise the configured search list applies
// when set, and when neither is given the query carries no list.
security::ItemQuery KeychainStore::query(const QString& service, const QString& account,
                                         const Keychain& in) const {
    security::ItemQuery query;
    query.service = service;
    query.account = account;
    if (in) {
        query.searchList = std::vector<security::KeychainRef>{*in};
    } else if (searchList) {
        query.searchList = *searchList;
    }
    return query;
}

// Any status, including not found, is returned inside Read; only a failure of quietly becomes an
// error.
std::expected<KeychainStore::Read, KeychainError>
KeychainStore::read(const QString& service, const QString& account, const Keychain& in) const {
    security::ItemQuery lookup = query(service, account, in);
    lookup.returnData = true;
    security::CopyResult result;
    const auto status = quietly([&] { return calls->copyMatching(lookup, result); });
    if (!status) {
        return std::unexpected(status.error());
    }
    return Read{*status, result.data};
}

std::expected<std::optional<QString>, KeychainError>
KeychainStore::get(const QString& service, const QString& account) const {
    const auto found = read(service, account, std::nullopt);
    if (!found) {
        return std::unexpected(found.error());
    }
    // Not found and a success without data both read as no password.
    if (found->status == security::kItemNotFound) {
        return std::nullopt;
    }
    if (found->status != security::kSuccess) {
        return failure(found->status);
    }
    if (!found->data) {
        return std::nullopt;
    }
    // Invalid sequences become U+FFFD.
    return QString::fromUtf8(*found->data);
}

std::expected<void, KeychainError>
KeychainStore::set(const QString& service, const QString& account, const QString& value) const {
    return set(service, account, value.toUtf8(), false);
}

// `unlocked` is true only on the retry after this method unlocked the keychain, which bounds the
// recursion to one level.
std::expected<void, KeychainError> KeychainStore::set(const QString& service,
                                                      const QString& account,
                                                      const QByteArray& data, bool unlocked) const {
    const auto found = read(service, account, std::nullopt);
    if (!found) {
        return std::unexpected(found.error());
    }
    const Status status = found->status;
    // The update targets the keychain that holds the item, so it changes that item rather than a
    // match elsewhere in the search list.
    if (status == security::kSuccess) {
        const auto holding = keychainHolding(service, account);
        if (!holding) {
            return std::unexpected(holding.error());
        }
        const security::ItemQuery target = query(service, account, *holding);
        security::ItemChanges changes;
        changes.data = data;
        const auto updated = quietly([&] { return calls->update(target, changes); });
        if (!updated) {
            return std::unexpected(updated.error());
        }
        if (*updated != security::kSuccess) {
            return failure(*updated);
        }
        // A success clears any staging item left by an earlier replacement; the result of that
        // removal is ignored.
        removeStaging(service, account);
        return {};
    }
    if (status == security::kItemNotFound) {
        // New items go into `newItems`, labelled with the service.
        if (auto added = add(service, account, data, service, newItems); !added) {
            return added;
        }
        removeStaging(service, account);
        return {};
    }
    // Any status that is neither success, not found nor unreadable fails as it is.
    if (!isUnreadable(status)) {
        return failure(status);
    }
    const auto holding = keychainHolding(service, account);
    if (!holding) {
        return std::unexpected(holding.error());
    }
    const auto locked = isLocked(*holding);
    if (!locked) {
        return std::unexpected(locked.error());
    }
    // In an unlocked keychain the unreadable item is replaced through staging.
    if (!*locked) {
        return replaceUnreadable(service, account, data, *holding);
    }
    // Still locked after an unlock and retry: fail as interaction not allowed rather than prompt
    // again.
    if (unlocked) {
        return failure(security::kInteractionNotAllowed);
    }
    // The unlock runs with prompts on, so the system may ask the user.
    const auto unlock = withPrompts([&] { return LegacyKeychain::unlock(*holding); });
    if (!unlock) {
        return std::unexpected(unlock.error());
    }
    if (*unlock != security::kSuccess) {
        return failure(*unlock);
    }
    return set(service, account, data, true);
}

// The staging item under the same account is removed quietly, and any failure is dropped.
void KeychainStore::removeStaging(const QString& service, const QString& account) const {
    const security::ItemQuery leftover = query(staging(service), account, std::nullopt);
    (void)quietly([&] { return calls->remove(leftover); });
}

// The item's access lists this application alone under the access descriptor, and `to` becomes the
// item's keychain attribute.
std::expected<void, KeychainError> KeychainStore::add(const QString& service,
                                                      const QString& account,
                                                      const QByteArray& data, const QString& label,
                                                      const Keychain& to) const {
    const auto application = LegacyKeychain::thisApplication();
    if (!application) {
        return std::unexpected(application.error());
    }
    const auto access =
        LegacyKeychain::access(QString::fromLatin1(kAccessDescriptor), {*application});
    if (!access) {
        return std::unexpected(access.error());
    }
    security::ItemAttributes attributes;
    attributes.service = service;
    attributes.account = account;
    attributes.label = label;
    attributes.data = data;
    attributes.access = *access;
    attributes.keychain = to;
    auto status = quietly([&] { return calls->add(attributes); });
    // An unreadable status from the quiet add is retried once with prompts on; other statuses are
    // not retried.
    if (status && isUnreadable(*status)) {
        status = withPrompts([&] { return calls->add(attributes); });
    }
    if (!status) {
        return std::unexpected(status.error());
    }
    if (*status != security::kSuccess) {
        return failure(*status);
    }
    return {};
}

// Finds which keychain holds the item by asking for a reference to it; a success with no reference
// counts as not found.
std::expected<KeychainStore::Keychain, KeychainError>
KeychainStore::keychainHolding(const QString& service, const QString& account) const {
    security::ItemQuery lookup = query(service, account, std::nullopt);
    lookup.returnRef = true;
    security::CopyResult result;
    const auto status = quietly([&] { return calls->copyMatching(lookup, result); });
    if (!status) {
        return std::unexpected(status.error());
    }
    if (*status != security::kSuccess) {
        return failure(*status);
    }
    if (!result.ref) {
        return failure(security::kItemNotFound);
    }
    const auto keychain = LegacyKeychain::keychain(*result.ref);
    if (!keychain) {
        // An error whose status is success means no keychain is named; it becomes an absent
        // Keychain, so later queries fall back to the search list.
        if (keychain.error().status == security::kSuccess) {
            return std::nullopt;
        }
        return std::unexpected(keychain.error());
    }
    return Keychain(*keychain);
}

// As in keychainHolding, an error carrying a success status reads as not locked; any other error
// passes through.
std::expected<bool, KeychainError> KeychainStore::isLocked(const Keychain& keychain) const {
    const auto locked = LegacyKeychain::isLocked(keychain);
    if (!locked && locked.error().status == security::kSuccess) {
        return false;
    }
    return locked;
}

// Writes `data` under the staging service in keychain `in` first, then deletes the unreadable item
// and renames the staging item to `service`, so the original stays until a readable copy exists.
std::expected<void, KeychainError> KeychainStore::replaceUnreadable(const QString& service,
                                                                    const QString& account,
                                                                    const QByteArray& data,
                                                                    const Keychain& in) const {
    const QString stagingService = staging(service);
    const auto existing = read(stagingService, account, in);
    if (!existing) {
        return std::unexpected(existing.error());
    }
    const security::ItemQuery stagingItem = query(stagingService, account, in);
    if (existing->status == security::kSuccess) {
        security::ItemChanges changes;
        changes.data = data;
        const auto updated = quietly([&] { return calls->update(stagingItem, changes); });
        if (!updated) {
            return std::unexpected(updated.error());
        }
        if (*updated != security::kSuccess) {
            return failure(*updated);
        }
    } else if (existing->status == security::kItemNotFound || isUnreadable(existing->status)) {
        if (isUnreadable(existing->status)) {
            const auto locked = isLocked(in);
            if (!locked) {
                return std::unexpected(locked.error());
            }
            if (*locked) {
                return failure(security::kInteractionNotAllowed);
            }
            if (auto removed = deleteItem(stagingService, account, in); !removed) {
                return removed;
            }
        }
        // Labelled with the real service, so after the rename its label matches its service.
        if (auto added = add(stagingService, account, data, service, in); !added) {
            return added;
        }
    } else {
        return failure(existing->status);
    }

    // If the original cannot be deleted, the staging copy is dropped quietly and the delete's
    // error is returned.
    if (auto removed = deleteItem(service, account, in); !removed) {
        (void)quietly([&] { return calls->remove(stagingItem); });
        return removed;
    }
    // The rename changes only the service of the staging item, turning it into the item under
    // `service`.
    security::ItemChanges rename;
    rename.service = service;
    const auto renamed = quietly([&] { return calls->update(stagingItem, rename); });
    if (!renamed) {
        return std::unexpected(renamed.error());
    }
    if (*renamed != security::kSuccess) {
        return failure(*renamed);
    }
    return {};
}

// Not found counts as deleted, so deleting twice or deleting nothing succeeds; an unreadable
// status is retried once with prompts.
std::expected<void, KeychainError> KeychainStore::deleteItem(const QString& service,
                                                             const QString& account,
                                                             const Keychain& in) const {
    const security::ItemQuery target = query(service, account, in);
    auto status = quietly([&] { return calls->remove(target); });
    if (status && isUnreadable(*status)) {
        status = withPrompts([&] { return calls->remove(target); });
    }
    if (!status) {
        return std::unexpected(status.error());
    }
    if (*status != security::kSuccess && *status != security::kItemNotFound) {
        return failure(*status);
    }
    return {};
}

// The staging service is cleared too, so no leftover copy outlives the item.
std::expected<void, KeychainError> KeychainStore::remove(const QString& service,
                                                         const QString& account) const {
    if (auto removed = deleteItem(service, account, std::nullopt); !removed) {
        return removed;
    }
    return deleteItem(staging(service), account, std::nullopt);
}

} // namespace wyndlark
