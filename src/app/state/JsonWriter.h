#pragma once

#include "app/state/EncodingError.h"

#include <QJsonObject>
#include <QJsonValue>
#include <expected>
#include <optional>

namespace wyndlark {

template <typename T>
struct JsonCodec;

// Builds the JSON object of a record key by key. The first value that cannot be written
// faithfully is kept as the error and every later key is ignored, so a record's encoder stays a
// plain list of keys.
class JsonWriter {
public:
    explicit JsonWriter(QStringList codingPath = {});

    template <typename T>
    void put(const QString& key, const T& value) {
        if (m_error) {
            return;
        }
        auto encoded = JsonCodec<T>::encode(value, pathTo(key));
        if (!encoded) {
            m_error = encoded.error();
            return;
        }
        m_object.insert(key, *encoded);
    }

    // Leaves the key out when the value is absent.
    template <typename T>
    void putIfPresent(const QString& key, const std::optional<T>& value) {
        if (value) {
            put(key, *value);
        }
    }

    [[nodiscard]] std::expected<QJsonObject, EncodingError> finish() const;

private:
    [[nodiscard]] QStringList pathTo(const QString& key) const;

    QJsonObject m_object;
    QStringList m_codingPath;
    std::optional<EncodingError> m_error;
};

} // namespace wyndlark
