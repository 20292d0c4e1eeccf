#pragma once

#include "platform/PropertyListValue.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace wyndlark::platform {

// One application's own defaults domain: its property list in the preferences folder
// (Preferences). Every read goes to the file, so a change made from outside is seen at the next
// call, and every write replaces the file at once, atomically; nothing is cached, and a value
// keeps its type (a Boolean never comes back as a number). Any thread.
class UserDefaults {
public:
    explicit UserDefaults(QString domain)
        : m_domain(std::move(domain)) {}

    // The running application's domain: its bundle identifier.
    [[nodiscard]] static UserDefaults standard();

    [[nodiscard]] const QString& domain() const { return m_domain; }

    [[nodiscard]] std::optional<PropertyListValue> object(const QString& key) const;
    // False when the key is absent or does not hold a Boolean.
    [[nodiscard]] bool boolValue(const QString& key) const;
    // Absent when the key is absent or does not hold an integer.
    [[nodiscard]] std::optional<qint64> integer(const QString& key) const;
    // Absent when the key is absent or does not hold data.
    [[nodiscard]] std::optional<QByteArray> data(const QString& key) const;

    // False when the domain's file could not be written; it then holds what it held.
    [[nodiscard]] bool set(const QString& key, PropertyListValue value) const;
    [[nodiscard]] bool remove(const QString& key) const;

private:
    [[nodiscard]] bool write(const QString& key, std::optional<PropertyListValue> value) const;

    QString m_domain;
};

} // namespace wyndlark::platform
