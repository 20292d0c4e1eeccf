/*
 * Reads the user's account property list and proposes the first email-like account ID that
 * normalizes to a Messages handle. detectAt reads the file under a size cap and passes the bytes
 * to detect. detect requires a dictionary root whose "Accounts" entry is an array of dictionaries,
 * and only then scans for a usable AccountID.
 */
#include "app/alerts/AppleIDHandle.h"

#include "app/alerts/MessagesScript.h"
#include "platform/PropertyListSerialization.h"
#include "runtime/posix/ReadFile.h"

#include <QDir>

namespace wyndlark {

const QString& AppleIDHandle::accountsPlist() {
    // Computed from the home path at the first call; a later change of home is not seen.
    static const QString path =
        QDir::homePath() + QStringLiteral("/Library/Preferences/MobileMeAccounts.plist");
    return path;
}

std::optional<QString> AppleIDHandle::detectAt(const QString& path) {
    // An account list is a few kilobytes; more is not one, and is not read into memory.
    constexpr qint64 kLimit = 1024 * 1024;
    const auto bytes = runtime::posix::readRegularFile(path, kLimit);
    if (!bytes) {
        return std::nullopt;
    }
    return detect(*bytes);
}

std::optional<QString> AppleIDHandle::detect(const QByteArray& plist) {
    using platform::PropertyListValue;
    const auto parsed = platform::PropertyListSerialization::propertyList(plist);
    if (!parsed) {
        return std::nullopt;
    }
    const auto* root = parsed->as<PropertyListValue::Dictionary>();
    if (!root) {
        return std::nullopt;
    }
    const auto accounts = root->find(QStringLiteral("Accounts"));
    if (accounts == root->end()) {
        return std::nullopt;
    }
    const auto* list = accounts->second.as<PropertyListValue::Array>();
    if (!list) {
        return std::nullopt;
    }
    // A single entry that is not a dictionary rejects the whole list, even when an earlier entry
    // holds a usable ID.
    for (const PropertyListValue& entry : *list) {
        if (!entry.as<PropertyListValue::Dictionary>()) {
            return std::nullopt;
        }
    }
    for (const PropertyListValue& entry : *list) {
        const auto& account = *entry.as<PropertyListValue::Dictionary>();
        const auto id = account.find(QStringLiteral("AccountID"));
        if (id == account.end()) {
            continue;
        }
        const QString* text = id->second.as<QString>();
        // IDs without "@", such as phone numbers, and values that are not strings are skipped.
        if (!text || !text->contains(u'@')) {
            continue;
        }
        // An ID that fails normalization does not end the scan; the next account is tried.
        if (auto handle = MessagesScript::normalizedHandle(*text)) {
            return handle;
        }
    }
    return std::nullopt;
}

} // namespace wyndlark
