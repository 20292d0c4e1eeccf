/*
 * Implements the JSON codecs for the scalar types of state files and the helpers that parse and
 * write whole documents. Each decode first checks the Qt value's type and reports a wrong type
 * through json::mismatch (a value not found for null), then checks range and names the offending
 * number through doesNotFit. Integers pass through wholeNumber, which separates exact integers
 * from fractional or out-of-range numbers, and floats pass through narrowToFloat in both
 * directions. Each encode refuses a value that JSON cannot hold or that the decoder would not read
 * back, so a file that is written can be decoded again.
 */
#include "app/state/JsonCodec.h"

#include "runtime/Text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace wyndlark {

namespace {

// The phrase that a type mismatch error uses for what was actually there. Undefined, which is what
// a missing key read through value() gives, falls through to "nothing".
QString found(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a Boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// The number as it appears in error text. A whole number within the 64-bit range prints as an
// integer, so 1e3 gives "1000" and 3e10 gives "30000000000". Anything else prints as the shortest
// double text, so 10.5 gives "10.5".
QString numberText(const QJsonValue& value) {
    const qint64 whole = value.toInteger(0);
    if (whole == value.toInteger(1)) {
        return QString::number(whole);
    }
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

DecodingError doesNotFit(const QJsonValue& value, const QStringList& path,
                         const QString& typeName) {
    return DecodingError::dataCorrupted(
        path, QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                  .arg(numberText(value), typeName));
}

// Qt keeps a number written without fraction or exponent as an exact 64-bit integer and any
// other as a double. toInteger() gives the integer, or a double that is a whole number within
// range, and otherwise its default: two different defaults tell the cases apart exactly.
std::expected<qint64, DecodingError> wholeNumber(const QJsonValue& value, const QStringList& path,
                                                 const QString& typeName) {
    // Booleans, strings, arrays, objects and null fail here as a mismatch, so only numbers go on
    // to the range check.
    if (!value.isDouble()) {
        return std::unexpected(json::mismatch(value, path, typeName));
    }
    const qint64 whole = value.toInteger(0);
    // A zero default alone cannot tell a real 0 from a failure. For 10.5 the two calls give 0 and
    // 1, so the number is reported as not fitting. For 0 or 1e3 both calls agree.
    if (whole != value.toInteger(1)) {
        return std::unexpected(doesNotFit(value, path, typeName));
    }
    return whole;
}

// The error for nan or an infinity, naming the value through text::describe.
EncodingError notFinite(double value, const QStringList& path) {
    return {path, text::describe(value) + QStringLiteral(" cannot be written in JSON")};
}

// The float nearest a double, or absent when the double lies beyond the largest float by half a
// step or more (where rounding would give an infinity). Kept explicit because converting an
// out-of-range double is undefined.
std::optional<float> narrowToFloat(double value) {
    // The largest float, widened to a double. The next constant is the exact midpoint between it
    // and the next power of two, where round-to-nearest-even goes to infinity.
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr double roundsToInfinity = 0x1.ffffffp+127;
    const double magnitude = std::fabs(value);
    // Nan needs its own test because every comparison with it is false. Infinities are caught by
    // the magnitude test.
    if (std::isnan(value) || magnitude >= roundsToInfinity) {
        return std::nullopt;
    }
    // Doubles between the largest float and the midpoint are clamped explicitly instead of
    // converted, and copysign keeps the sign, so -3.40282350e38 stays negative.
    if (magnitude > largest) {
        return static_cast<float>(std::copysign(largest, value));
    }
    return static_cast<float>(value);
}

// 10000-01-01T00:00:00Z, the first moment the reader no longer accepts.
constexpr double endOfYear9999 = 253402300800.0;

} // namespace

namespace json {

// The value's found() phrase is included so the message shows both the expected type and the
// actual one.
DecodingError mismatch(const QJsonValue& value, const QStringList& codingPath,
                       const QString& typeName) {
    if (value.isNull()) {
        return DecodingError::valueNotFound(codingPath, typeName);
    }
    return DecodingError::typeMismatch(codingPath, typeName, found(value));
}

std::expected<QJsonValue, DecodingError> parseDocument(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse failure is reported with Qt's message and the byte offset, and an empty coding path,
    // because it concerns the whole file.
    if (error.error != QJsonParseError::NoError) {
        return std::unexpected(DecodingError::dataCorrupted(
            {}, QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
                    .arg(error.errorString())
                    .arg(error.offset)));
    }
    // Only an object or an array is returned as the top-level value. Any other outcome is still
    // reported as corrupt.
    if (document.isObject()) {
        return QJsonValue(document.object());
    }
    if (document.isArray()) {
        return QJsonValue(document.array());
    }
    return std::unexpected(
        DecodingError::dataCorrupted({}, QStringLiteral("The given data was not valid JSON.")));
}

QByteArray writeDocument(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace json

QString JsonCodec<bool>::typeName() {
    return QStringLiteral("Bool");
}

std::expected<bool, DecodingError> JsonCodec<bool>::decode(const QJsonValue& value,
                                                           const QStringList& path) {
    // Strict: the number 1 or the string "true" is a mismatch, not a Boolean.
    if (!value.isBool()) {
        return std::unexpected(json::mismatch(value, path, typeName()));
    }
    return value.toBool();
}

std::expected<QJsonValue, EncodingError> JsonCodec<bool>::encode(bool value, const QStringList&) {
    return QJsonValue(value);
}

QString JsonCodec<double>::typeName() {
    return QStringLiteral("Double");
}

std::expected<double, DecodingError> JsonCodec<double>::decode(const QJsonValue& value,
                                                               const QStringList& path) {
    if (!value.isDouble()) {
        return std::unexpected(json::mismatch(value, path, typeName()));
    }
    return value.toDouble();
}

std::expected<QJsonValue, EncodingError> JsonCodec<double>::encode(double value,
                                                                   const QStringList& path) {
    if (!std::isfinite(value)) {
        return std::unexpected(notFinite(value, path));
    }
    return QJsonValue(value);
}

QString JsonCodec<float>::typeName() {
    return QStringLiteral("Float");
}

std::expected<float, DecodingError> JsonCodec<float>::decode(const QJsonValue& value,
                                                             const QStringList& path) {
    if (!value.isDouble()) {
        return std::unexpected(json::mismatch(value, path, typeName()));
    }
    // A number such as 1e39 is reported as not fitting in Float rather than decoded as an
    // infinity.
    const auto narrowed = narrowToFloat(value.toDouble());
    if (!narrowed) {
        return std::unexpected(doesNotFit(value, path, typeName()));
    }
    return *narrowed;
}

std::expected<QJsonValue, EncodingError> JsonCodec<float>::encode(float value,
                                                                  const QStringList& path) {
    if (!std::isfinite(value)) {
        return std::unexpected(notFinite(static_cast<double>(value), path));
    }
    // The JSON writer prints doubles, so 0.1f would come out as 0.10000000149011612. The
    // double nearest the float's own shortest text prints as that text and still narrows back
    // to the same float; the check keeps the exact widening for any value where it would not.
    std::array<char, 32> buffer{};
    // Without a format argument, to_chars prints the shortest text that reads back as the same
    // float. For example, 0.1f prints as "0.1".
    const auto printed = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    double shortest = static_cast<double>(value);
    if (printed.ec == std::errc{}) {
        double parsed = 0;
        const auto read = std::from_chars(buffer.data(), printed.ptr, parsed);
        // "0.1" parses to the double 0.1, which narrows back to 0.1f, so 0.1 is written. If either
        // conversion fails, or the round trip changes the float, the exact widening is written
        // instead.
        if (read.ec == std::errc{} && narrowToFloat(parsed) == value) {
            shortest = parsed;
        }
    }
    return QJsonValue(shortest);
}

QString JsonCodec<qint64>::typeName() {
    return QStringLiteral("Int64");
}

std::expected<qint64, DecodingError> JsonCodec<qint64>::decode(const QJsonValue& value,
                                                               const QStringList& path) {
    return wholeNumber(value, path, typeName());
}

std::expected<QJsonValue, EncodingError> JsonCodec<qint64>::encode(qint64 value,
                                                                   const QStringList&) {
    return QJsonValue(value);
}

QString JsonCodec<qint32>::typeName() {
    return QStringLiteral("Int32");
}

std::expected<qint32, DecodingError> JsonCodec<qint32>::decode(const QJsonValue& value,
                                                               const QStringList& path) {
    const auto whole = wholeNumber(value, path, typeName());
    if (!whole) {
        return std::unexpected(whole.error());
    }
    // The 64-bit read comes first, so 3000000000 passes wholeNumber and then fails here as not
    // fitting in Int32, with the number quoted in the message.
    if (*whole < std::numeric_limits<qint32>::min() ||
        *whole > std::numeric_limits<qint32>::max()) {
        return std::unexpected(doesNotFit(value, path, typeName()));
    }
    return static_cast<qint32>(*whole);
}

std::expected<QJsonValue, EncodingError> JsonCodec<qint32>::encode(qint32 value,
                                                                   const QStringList&) {
    // Widening to qint64 makes Qt store an exact integer rather than a double.
    return QJsonValue(static_cast<qint64>(value));
}

QString JsonCodec<QString>::typeName() {
    return QStringLiteral("String");
}

std::expected<QString, DecodingError> JsonCodec<QString>::decode(const QJsonValue& value,
                                                                 const QStringList& path) {
    if (!value.isString()) {
        return std::unexpected(json::mismatch(value, path, typeName()));
    }
    return value.toString();
}

std::expected<QJsonValue, EncodingError> JsonCodec<QString>::encode(const QString& value,
                                                                    const QStringList&) {
    return QJsonValue(value);
}

QString JsonCodec<runtime::WallTime>::typeName() {
    return QStringLiteral("Date");
}

std::expected<runtime::WallTime, DecodingError>
JsonCodec<runtime::WallTime>::decode(const QJsonValue& value, const QStringList& path) {
    // Null is checked here so that the error names "Date". The string codec would otherwise report
    // the missing value as a "String".
    if (value.isNull()) {
        return std::unexpected(DecodingError::valueNotFound(path, typeName()));
    }
    // A date is read as a text first, so anything else is that text's type mismatch.
    auto textValue = JsonCodec<QString>::decode(value, path);
    if (!textValue) {
        return std::unexpected(std::move(textValue).error());
    }
    // A text that parses as no ISO 8601 date is reported as corrupt and quoted, alongside the two
    // forms the parser accepts.
    const auto parsed = text::parseIso8601(*textValue);
    if (!parsed) {
        return std::unexpected(DecodingError::dataCorrupted(
            path, *textValue + QStringLiteral(" is not a date in the form 2027-01-15T08:00:00Z "
                                              "or 2027-01-15T10:00:00+02:00")));
    }
    return *parsed;
}

std::expected<QJsonValue, EncodingError>
JsonCodec<runtime::WallTime>::encode(runtime::WallTime value, const QStringList& path) {
    const double seconds = runtime::secondsSince1970(value);
    // The whole second is compared, as the date text is written in whole seconds. A date at -0.5 s
    // floors to -1 and is refused, while 253402300799.9 floors below the limit and is kept.
    if (!std::isfinite(seconds) || std::floor(seconds) < 0 ||
        std::floor(seconds) >= endOfYear9999) {
        return std::unexpected(EncodingError(
            path, QStringLiteral("the date %1 s after 1970 lies outside the years 1970 to 9999")
                      .arg(text::describe(seconds))));
    }
    return QJsonValue(text::iso8601(value));
}

} // namespace wyndlark
