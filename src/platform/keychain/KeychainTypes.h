#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The values the keychain stand-in's calls take and give, shaped like the system's item queries,
// attributes and references.
namespace wyndlark::platform::security {

// A keychain of the machine, by name ("login").
struct KeychainRef {
    QString name;
    friend bool operator==(const KeychainRef&, const KeychainRef&) = default;
};

// One generic-password item.
struct KeychainItemRef {
    KeychainRef keychain;
    QString service;
    QString account;
    friend bool operator==(const KeychainItemRef&, const KeychainItemRef&) = default;
};

// An application an item's access list trusts: the digest of its executable.
struct TrustedApplication {
    QString digest;
    friend bool operator==(const TrustedApplication&, const TrustedApplication&) = default;
};

struct KeychainAccess {
    QString descriptor;
    std::vector<TrustedApplication> trusted;
    friend bool operator==(const KeychainAccess&, const KeychainAccess&) = default;
};

// A query for generic passwords; absent fields match anything. Without a search list the
// machine's whole search list is looked in.
struct ItemQuery {
    std::optional<QString> service;
    std::optional<QString> account;
    std::optional<std::vector<KeychainRef>> searchList;
    bool returnData = false;
    bool returnRef = false;
};

struct ItemAttributes {
    QString service;
    QString account;
    QString label;
    QByteArray data;
    std::optional<KeychainAccess> access;
    // Absent: the default keychain.
    std::optional<KeychainRef> keychain;
};

struct ItemChanges {
    std::optional<QByteArray> data;
    std::optional<QString> service;
};

// What a look-up returned besides its status.
struct CopyResult {
    std::optional<QByteArray> data;
    std::optional<KeychainItemRef> ref;
};

} // namespace wyndlark::platform::security
