#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace wyndlark::platform {

// One value of a property list, as launchd, the service-management framework and the user
// defaults read them: a string, an integer, a real, a Boolean, data, an array or a dictionary with
// string keys. Dates are left out: nothing the program writes or reads holds them.
class PropertyListValue {
public:
    using Array = std::vector<PropertyListValue>;
    // Ordered, so that a list is written with its keys sorted, as the system writes them.
    using Dictionary = std::map<QString, PropertyListValue>;
    using Storage = std::variant<QString, qint64, double, bool, QByteArray, Array, Dictionary>;

    PropertyListValue()
        : m_storage(Dictionary{}) {}
    PropertyListValue(QString value)
        : m_storage(std::move(value)) {}
    PropertyListValue(const char* value)
        : m_storage(QString::fromUtf8(value)) {}
    PropertyListValue(qint64 value)
        : m_storage(value) {}
    PropertyListValue(int value)
        : m_storage(static_cast<qint64>(value)) {}
    PropertyListValue(double value)
        : m_storage(value) {}
    PropertyListValue(bool value)
        : m_storage(value) {}
    PropertyListValue(QByteArray value)
        : m_storage(std::move(value)) {}
    PropertyListValue(Array value)
        : m_storage(std::move(value)) {}
    PropertyListValue(Dictionary value)
        : m_storage(std::move(value)) {}

    [[nodiscard]] const Storage& storage() const { return m_storage; }

    // The value when it is of that type, else null.
    template <typename T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&m_storage);
    }

    // The value when it is an array of nothing but strings.
    [[nodiscard]] std::optional<QStringList> stringList() const;

    // Equal type and equal content; an integer never equals a real or a Boolean.
    bool operator==(const PropertyListValue&) const = default;

private:
    Storage m_storage;
};

} // namespace wyndlark::platform
