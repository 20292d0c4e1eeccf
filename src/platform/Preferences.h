#pragma once

#include "platform/PropertyListValue.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace wyndlark::platform {

// Other applications' preferences for the current user and any host: one XML property list per
// domain, <root>/sim/preferences/<domain>.plist. Changes are staged in this process until
// `synchronize` writes them, as the system stages them. Any thread.
class Preferences {
public:
    Preferences() = delete;

    // A domain names a file in the preferences folder and nothing else: one that is empty, holds
    // a "/", ".." or a NUL, or starts with "." is refused, and nothing is read or written for it.
    [[nodiscard]] static bool isValidDomain(const QString& domain);
    [[nodiscard]] static QString folder(const QString& root);
    // The domain's file; empty for a refused domain.
    [[nodiscard]] static QString file(const QString& root, const QString& domain);

    // The value of `key`: a staged change when there is one, else the stored value. Absent when
    // it is not set, the domain is refused, or its file is not a readable property list.
    [[nodiscard]] static std::optional<PropertyListValue> copyValue(const QString& key,
                                                                    const QString& domain);
    struct LookUp {
        std::optional<PropertyListValue> value;
        // Why the domain's file, which is there, could not be read; the text names the file.
        std::optional<QString> unreadable;
    };
    // copyValue, telling an unreadable file apart from an absent one.
    [[nodiscard]] static LookUp lookUp(const QString& key, const QString& domain);
    // Stages `value` for `key` (absent removes the key) until the domain is synchronised.
    // Ignored for a refused domain.
    static void setValue(const QString& key, std::optional<PropertyListValue> value,
                         const QString& domain);
    // Writes the domain's staged changes over its file, atomically. False, leaving the file as it
    // was, when the domain is refused, the file or its folder is read-only (locked), the file is
    // not a regular file holding a dictionary, or the write fails. The staged changes are dropped
    // either way, so what is read afterwards is what the file holds.
    [[nodiscard]] static bool synchronize(const QString& domain);

    // The domains that have a file, sorted.
    [[nodiscard]] static QStringList domains(const QString& root);
    // The stored dictionary of a domain; absent when there is no readable one.
    [[nodiscard]] static std::optional<PropertyListValue::Dictionary> stored(const QString& root,
                                                                             const QString& domain);
    // Whether the domain's file is locked (exists without write permission).
    [[nodiscard]] static bool isLocked(const QString& root, const QString& domain);
};

} // namespace wyndlark::platform
