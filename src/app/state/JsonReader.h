#pragma once

#include "app/state/DecodingError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <expected>
#include <optional>
#include <utility>

namespace wyndlark {

template <typename T>
struct JsonCodec;

// Reads the keys of one JSON object of a state file into a record's fields. Types are strict
// (a Boolean is no number, 10.5 is no integer, a text is no date) and nothing is converted on
// the way; missing and null are told apart from a value of the wrong type, so each record
// applies its own fallbacks. The first failure is kept and every later read is skipped, so a
// record's decoder stays a plain list of keys ending in `finish`.
class JsonReader {
public:
    JsonReader(QJsonObject object, QStringList codingPath);

    // The object held by `value`; a value not found for null, a type mismatch naming `typeName`
    // for anything else that is not an object.
    [[nodiscard]] static std::expected<JsonReader, DecodingError>
    open(const QJsonValue& value, const QStringList& codingPath, const QString& typeName);

    [[nodiscard]] const QStringList& codingPath() const { return m_codingPath; }
    [[nodiscard]] QStringList pathTo(const QString& key) const;
    // Whether the key is there with a value other than null.
    [[nodiscard]] bool contains(const QString& key) const;
    // The value under the key as it is (undefined when missing).
    [[nodiscard]] QJsonValue raw(const QString& key) const { return m_object.value(key); }

    // A key that must be there: missing fails as a key not found, null as a value not found.
    template <typename T>
    void require(const QString& key, T& field) {
        if (m_error) {
            return;
        }
        if (!m_object.contains(key)) {
            m_error = DecodingError::keyNotFound(m_codingPath, key);
            return;
        }
        take(JsonCodec<T>::decode(m_object.value(key), pathTo(key)), field);
    }

    // Missing or null leaves the field as it is (its default); another value must have the
    // field's type.
    template <typename T>
    void readOr(const QString& key, T& field) {
        if (m_error || !contains(key)) {
            return;
        }
        take(JsonCodec<T>::decode(m_object.value(key), pathTo(key)), field);
    }

    // Missing or null gives absent; another value must have the field's type.
    template <typename T>
    void readIfPresent(const QString& key, std::optional<T>& field) {
        if (m_error) {
            return;
        }
        field.reset();
        if (!contains(key)) {
            return;
        }
        T value{};
        take(JsonCodec<T>::decode(m_object.value(key), pathTo(key)), value);
        if (!m_error) {
            field = std::move(value);
        }
    }

    [[nodiscard]] bool failed() const { return m_error.has_value(); }

    // The record read, or the first failure.
    template <typename T>
    [[nodiscard]] std::expected<T, DecodingError> finish(T record) const {
        if (m_error) {
            return std::unexpected(*m_error);
        }
        return record;
    }

private:
    template <typename T>
    void take(std::expected<T, DecodingError>&& decoded, T& field) {
        if (decoded) {
            field = std::move(*decoded);
        } else {
            m_error = std::move(decoded).error();
        }
    }

    QJsonObject m_object;
    QStringList m_codingPath;
    std::optional<DecodingError> m_error;
};

} // namespace wyndlark
