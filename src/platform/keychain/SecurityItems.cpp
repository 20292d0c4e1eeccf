/*
 * Runs the item calls against the machine's keychain state, each as one locked step through
 * withState. A call finds items with matching, then checks the keychain with ensureUnlocked. When
 * data is read or changed, ensureAccess also checks the item's access list before
 * SecretServiceStore is touched. A prompt is logged in state.prompts and answered by taking the
 * next scripted answer from the state. The process-wide interaction flag decides whether a prompt
 * may happen at all. Attributes live in KeychainState, while the bytes sit in the Secret Service
 * under root, keychain, service and account, so renaming an item's service must move its secret.
 */
#include "platform/keychain/SecurityItems.h"

#include "platform/PlatformRoot.h"
#include "platform/keychain/KeychainState.h"
#include "platform/keychain/SecretServiceStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <atomic>

namespace wyndlark::platform::security {

namespace {

// A single atomic flag for the whole process, starting as true, so any thread can read or set it.
std::atomic<bool>& interaction() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

SecretServiceStore::Key keyOf(const KeychainState::Item& item) {
    return {root(), item.keychain, item.service, item.account};
}

// Consumes the next scripted answer. When none are left it returns the default, so with an empty
// unlockAnswers list an unlock prompt reads as "cancel" and yields kUserCanceled.
QString takeAnswer(QStringList& answers, const QString& otherwise) {
    return answers.isEmpty() ? otherwise : answers.takeFirst();
}

// The order of checks matters. A missing keychain is reported before its lock. An unlocked
// keychain passes with no prompt. A locked one refuses quietly while interaction is off, logging
// no prompt. Answering "unlock" clears the lock in the state, so later calls pass without asking.
// Answering "stayLocked" gives kInteractionNotAllowed, and any other answer gives kUserCanceled.
Status ensureUnlocked(KeychainState& state, const QString& name) {
    KeychainState::Keychain* keychain = state.keychain(name);
    if (!keychain) {
        return kNoSuchKeychain;
    }
    if (!keychain->locked) {
        return kSuccess;
    }
    if (!interaction()) {
        return kInteractionNotAllowed;
    }
    state.prompts.push_back({QStringLiteral("unlock"), name, {}, {}});
    const QString answer = takeAnswer(state.unlockAnswers, QStringLiteral("cancel"));
    if (answer == u"unlock") {
        keychain->locked = false;
        return kSuccess;
    }
    return answer == u"stayLocked" ? kInteractionNotAllowed : kUserCanceled;
}

// An item whose access list holds the running executable's digest passes with no prompt.
// "alwaysAllow" adds the digest, so later calls skip the prompt. "allow" grants this call only.
// The default "deny", or any other answer, gives kAuthFailed.
Status ensureAccess(KeychainState& state, KeychainState::Item& item) {
    const QString self = SecurityItems::thisApplicationDigest();
    if (item.trusted.contains(self)) {
        return kSuccess;
    }
    if (!interaction()) {
        return kInteractionNotAllowed;
    }
    state.prompts.push_back({QStringLiteral("access"), item.keychain, item.service, item.account});
    const QString answer = takeAnswer(state.accessAnswers, QStringLiteral("deny"));
    if (answer == u"alwaysAllow") {
        item.trusted << self;
        return kSuccess;
    }
    return answer == u"allow" ? kSuccess : kAuthFailed;
}

// Indices of the matching items, in search-list order.
std::vector<std::size_t> matching(const KeychainState& state, const ItemQuery& query) {
    // The query's search list sets the order of keychains when given; otherwise the state's own
    // order is used.
    QStringList keychains;
    if (query.searchList) {
        for (const KeychainRef& keychain : *query.searchList) {
            keychains << keychain.name;
        }
    } else {
        for (const auto& keychain : state.keychains) {
            keychains << keychain.name;
        }
    }
    std::vector<std::size_t> found;
    // Items are grouped by keychain in that order and, within one keychain, follow their position
    // in state.items. Callers that act on found.front() therefore take the first hit in search
    // order.
    for (const QString& keychain : keychains) {
        for (std::size_t i = 0; i < state.items.size(); ++i) {
            const auto& item = state.items[i];
            // A query without a service or an account matches any value for that field.
            if (item.keychain == keychain && (!query.service || item.service == *query.service) &&
                (!query.account || item.account == *query.account)) {
                found.push_back(i);
            }
        }
    }
    return found;
}

bool exists(const KeychainState& state, const QString& keychain, const QString& service,
            const QString& account) {
    // Requires all three fields to be equal; used to detect duplicates before adding or renaming.
    return std::any_of(state.items.begin(), state.items.end(), [&](const auto& item) {
        return item.keychain == keychain && item.service == service && item.account == account;
    });
}

// Runs `operation` on the machine's keychain state as one locked step.
Status withState(const std::function<Status(KeychainState&)>& operation) {
    // The operation's status is returned only when update reports success; an unreadable state
    // gives kNotAvailable whatever the operation set.
    Status status = kNotAvailable;
    if (!KeychainState::update(root(), [&](KeychainState& state) { status = operation(state); })) {
        return kNotAvailable;
    }
    return status;
}

} // namespace

QString SecurityItems::thisApplicationDigest() {
    // Computed once and cached. If the executable file cannot be opened, the digest is the SHA-256
    // of no bytes.
    static const QString digest = [] {
        QFile executable(QStringLiteral("/proc/self/exe"));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (executable.open(QIODevice::ReadOnly)) {
            hash.addData(&executable);
        }
        return QString::fromLatin1(hash.result().toHex());
    }();
    return digest;
}

bool SecurityItems::userInteractionAllowed() {
    return interaction();
}

void SecurityItems::setUserInteractionAllowed(bool allowed) {
    interaction() = allowed;
}

Status SecurityItems::copyMatching(const ItemQuery& query, CopyResult& result) {
    // Cleared first, so a failed call leaves no data or reference from an earlier call in the
    // result.
    result = {};
    return withState([&](KeychainState& state) {
        const auto found = matching(state, query);
        if (found.empty()) {
            return kItemNotFound;
        }
        KeychainState::Item& item = state.items[found.front()];
        // A reference-only query skips both the unlock and the access checks; only reading data
        // needs them.
        if (query.returnData) {
            if (const Status status = ensureUnlocked(state, item.keychain); status != kSuccess) {
                return status;
            }
            if (const Status status = ensureAccess(state, item); status != kSuccess) {
                return status;
            }
            const auto data = SecretServiceStore::lookup(keyOf(item));
            // A lookup error from the Secret Service is reported as kNotAvailable.
            if (!data) {
                return kNotAvailable;
            }
            result.data = *data;
        }
        if (query.returnRef) {
            result.ref = KeychainItemRef{{item.keychain}, item.service, item.account};
        }
        return kSuccess;
    });
}

Status SecurityItems::add(const ItemAttributes& attributes) {
    return withState([&](KeychainState& state) {
        // An absent keychain means the state's default keychain.
        const QString keychain =
            attributes.keychain ? attributes.keychain->name : state.defaultKeychain;
        // The unlock check comes before the duplicate check, so a locked keychain refuses even a
        // duplicate add.
        if (const Status status = ensureUnlocked(state, keychain); status != kSuccess) {
            return status;
        }
        if (exists(state, keychain, attributes.service, attributes.account)) {
            return kDuplicateItem;
        }
        KeychainState::Item item{
            keychain, attributes.service, attributes.account, attributes.label, {}, {}};
        // With an access object, only its listed applications are trusted, and the running
        // executable only if listed. Without one, only the running executable is trusted.
        if (attributes.access) {
            item.descriptor = attributes.access->descriptor;
            for (const auto& application : attributes.access->trusted) {
                item.trusted << application.digest;
            }
        } else {
            item.trusted << thisApplicationDigest();
        }
        // The secret is stored before the item is appended, so a failed store leaves no item
        // without data.
        if (!SecretServiceStore::store(keyOf(item), item.label, attributes.data)) {
            return kNotAvailable;
        }
        state.items.push_back(std::move(item));
        return kSuccess;
    });
}

Status SecurityItems::update(const ItemQuery& query, const ItemChanges& changes) {
    return withState([&](KeychainState& state) {
        const auto found = matching(state, query);
        if (found.empty()) {
            return kItemNotFound;
        }
        KeychainState::Item& item = state.items[found.front()];
        if (const Status status = ensureUnlocked(state, item.keychain); status != kSuccess) {
            return status;
        }
        if (const Status status = ensureAccess(state, item); status != kSuccess) {
            return status;
        }
        // Edits are made on a copy, so a failure at any later step leaves the stored item
        // unchanged. For example, renaming the service "mail" to "smtp" with no new data reads the
        // secret under "mail", stores it under "smtp", then clears "mail".
        KeychainState::Item changed = item;
        if (changes.service && *changes.service != item.service) {
            if (exists(state, item.keychain, *changes.service, item.account)) {
                return kDuplicateItem;
            }
            changed.service = *changes.service;
        }
        std::optional<QByteArray> data = changes.data;
        // Without a rename and without new data, the Secret Service is not touched at all.
        if (!data && changed.service != item.service) {
            const auto stored = SecretServiceStore::lookup(keyOf(item));
            if (!stored) {
                return kNotAvailable;
            }
            // A rename of an item with no stored secret moves it over as empty bytes.
            data = stored->value_or(QByteArray());
        }
        if (data && !SecretServiceStore::store(keyOf(changed), changed.label, *data)) {
            return kNotAvailable;
        }
        // The old key is cleared only after the new one is stored, so the secret is never missing
        // from both keys.
        if (changed.service != item.service && !SecretServiceStore::clear(keyOf(item))) {
            return kNotAvailable;
        }
        item = std::move(changed);
        return kSuccess;
    });
}

Status SecurityItems::remove(const ItemQuery& query) {
    return withState([&](KeychainState& state) {
        auto found = matching(state, query);
        if (found.empty()) {
            return kItemNotFound;
        }
        // Items are cleared in search order, stopping at the first failure. Items handled before
        // that failure stay deleted, and that failure's status is returned.
        std::vector<std::size_t> removed;
        Status status = kSuccess;
        for (const std::size_t index : found) {
            KeychainState::Item& item = state.items[index];
            // The access list guards the data; deleting needs the keychain unlocked only.
            status = ensureUnlocked(state, item.keychain);
            if (status == kSuccess && !SecretServiceStore::clear(keyOf(item))) {
                status = kNotAvailable;
            }
            if (status != kSuccess) {
                break;
            }
            removed.push_back(index);
        }
        // Erased from the highest index down, so each erase leaves the lower indices still to be
        // erased in place; for example, {1, 4} erases 4 and then 1.
        std::sort(removed.rbegin(), removed.rend());
        for (const std::size_t index : removed) {
            state.items.erase(state.items.begin() + static_cast<std::ptrdiff_t>(index));
        }
        return status;
    });
}

} // namespace wyndlark::platform::security
