#pragma once

#include "app/state/DecodingError.h"
#include "app/state/EncodingError.h"
#include "app/state/JsonReader.h"
#include "app/state/JsonWriter.h"
#include "runtime/Clock.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <concepts>
#include <expected>
#include <utility>
#include <vector>

// How each value of a state file is read from and written to JSON. Every codec has
// `typeName()` (the name used in decoding errors), `decode(value, path)` and
// `encode(value, path)`. Records take part by declaring `jsonTypeName`, `decode(JsonReader&)`
// and `encode(JsonWriter&)`.
namespace wyndlark {

namespace json {

// The error for a value that is not of `typeName`: a value not found for null, a type mismatch
// for anything else.
[[nodiscard]] DecodingError mismatch(const QJsonValue& value, const QStringList& codingPath,
                                     const QString& typeName);

// The top-level value of a state file's bytes, or the data-corrupted error of bytes that are
// not JSON.
[[nodiscard]] std::expected<QJsonValue, DecodingError> parseDocument(const QByteArray& bytes);

// Pretty-printed, keys in ascending order.
[[nodiscard]] QByteArray writeDocument(const QJsonObject& object);

} // namespace json

template <>
struct JsonCodec<bool> {
    [[nodiscard]] static QString typeName();
    [[nodiscard]] static std::expected<bool, DecodingError> decode(const QJsonValue& value,
                                                                   const QStringList& path);
    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(bool value,
                                                                         const QStringList& path);
};

template <>
struct JsonCodec<double> {
    [[nodiscard]] static QString typeName();
    [[nodiscard]] static std::expected<double, DecodingError> decode(const QJsonValue& value,
                                                                     const QStringList& path);
    // Refuses what JSON cannot hold (nan, infinities) rather than writing null.
    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(double value,
                                                                         const QStringList& path);
};

template <>
struct JsonCodec<float> {
    [[nodiscard]] static QString typeName();
    // A number outside the float's range is corrupt, not infinite.
    [[nodiscard]] static std::expected<float, DecodingError> decode(const QJsonValue& value,
                                                                    const QStringList& path);
    // Written as the shortest decimal that reads back as the same float (0.1, not
    // 0.10000000149011612).
    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(float value,
                                                                         const QStringList& path);
};

template <>
struct JsonCodec<qint64> {
    [[nodiscard]] static QString typeName();
    // Whole numbers only (10.5 is corrupt, 1e3 is 1000), within range, read without passing
    // through a double where the text is an integer.
    [[nodiscard]] static std::expected<qint64, DecodingError> decode(const QJsonValue& value,
                                                                     const QStringList& path);
    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(qint64 value,
                                                                         const QStringList& path);
};

template <>
struct JsonCodec<qint32> {
    [[nodiscard]] static QString typeName();
    [[nodiscard]] static std::expected<qint32, DecodingError> decode(const QJsonValue& value,
                                                                     const QStringList& path);
    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(qint32 value,
                                                                         const QStringList& path);
};

template <>
struct JsonCodec<QString> {
    [[nodiscard]] static QString typeName();
    [[nodiscard]] static std::expected<QString, DecodingError> decode(const QJsonValue& value,
                                                                      const QStringList& path);
    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(const QString& value,
                                                                         const QStringList& path);
};

// Dates are texts in the strict ISO 8601 form, in whole seconds.
template <>
struct JsonCodec<runtime::WallTime> {
    [[nodiscard]] static QString typeName();
    [[nodiscard]] static std::expected<runtime::WallTime, DecodingError>
    decode(const QJsonValue& value, const QStringList& path);
    // Refuses a date that the reader would not accept back (before 1970, after 9999, not
    // finite), so that no file is written that could not be read again.
    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(runtime::WallTime value,
                                                                         const QStringList& path);
};

template <typename T>
struct JsonCodec<std::vector<T>> {
    [[nodiscard]] static QString typeName() {
        return QStringLiteral("Array<") + JsonCodec<T>::typeName() + QLatin1Char('>');
    }

    [[nodiscard]] static std::expected<std::vector<T>, DecodingError>
    decode(const QJsonValue& value, const QStringList& path) {
        if (!value.isArray()) {
            return std::unexpected(json::mismatch(value, path, typeName()));
        }
        const QJsonArray array = value.toArray();
        std::vector<T> out;
        out.reserve(static_cast<std::size_t>(array.size()));
        for (qsizetype i = 0; i < array.size(); ++i) {
            QStringList elementPath = path;
            elementPath.append(QString::number(i));
            auto element = JsonCodec<T>::decode(array.at(i), elementPath);
            if (!element) {
                return std::unexpected(std::move(element).error());
            }
            out.push_back(std::move(*element));
        }
        return out;
    }

    [[nodiscard]] static std::expected<QJsonValue, EncodingError>
    encode(const std::vector<T>& values, const QStringList& path) {
        QJsonArray array;
        for (std::size_t i = 0; i < values.size(); ++i) {
            QStringList elementPath = path;
            elementPath.append(QString::number(i));
            auto element = JsonCodec<T>::encode(values[i], elementPath);
            if (!element) {
                return std::unexpected(std::move(element).error());
            }
            array.append(*element);
        }
        return array;
    }
};

// Lists of texts (bundle identifiers, tmux targets) are arrays of strings.
template <>
struct JsonCodec<QStringList> {
    [[nodiscard]] static QString typeName() { return JsonCodec<std::vector<QString>>::typeName(); }

    [[nodiscard]] static std::expected<QStringList, DecodingError> decode(const QJsonValue& value,
                                                                          const QStringList& path) {
        auto values = JsonCodec<std::vector<QString>>::decode(value, path);
        if (!values) {
            return std::unexpected(std::move(values).error());
        }
        return QStringList(values->begin(), values->end());
    }

    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(const QStringList& values,
                                                                         const QStringList& path) {
        return JsonCodec<std::vector<QString>>::encode({values.begin(), values.end()}, path);
    }
};

template <typename T>
concept JsonRecord = requires(const T& value, JsonWriter& writer, JsonReader& reader) {
    { T::jsonTypeName } -> std::convertible_to<const char*>;
    { T::decode(reader) } -> std::same_as<std::expected<T, DecodingError>>;
    value.encode(writer);
};

template <JsonRecord T>
struct JsonCodec<T> {
    [[nodiscard]] static QString typeName() { return QString::fromLatin1(T::jsonTypeName); }

    [[nodiscard]] static std::expected<T, DecodingError> decode(const QJsonValue& value,
                                                                const QStringList& path) {
        auto reader = JsonReader::open(value, path, typeName());
        if (!reader) {
            return std::unexpected(std::move(reader).error());
        }
        return T::decode(*reader);
    }

    [[nodiscard]] static std::expected<QJsonValue, EncodingError> encode(const T& value,
                                                                         const QStringList& path) {
        JsonWriter writer(path);
        value.encode(writer);
        auto object = writer.finish();
        if (!object) {
            return std::unexpected(std::move(object).error());
        }
        return QJsonValue(*object);
    }
};

// A whole state file: one record as a JSON object.
template <JsonRecord T>
[[nodiscard]] std::expected<T, DecodingError> decodeJsonDocument(const QByteArray& bytes) {
    auto top = json::parseDocument(bytes);
    if (!top) {
        return std::unexpected(std::move(top).error());
    }
    return JsonCodec<T>::decode(*top, {});
}

template <JsonRecord T>
[[nodiscard]] std::expected<QByteArray, EncodingError> encodeJsonDocument(const T& value) {
    auto encoded = JsonCodec<T>::encode(value, {});
    if (!encoded) {
        return std::unexpected(std::move(encoded).error());
    }
    return json::writeDocument(encoded->toObject());
}

} // namespace wyndlark
