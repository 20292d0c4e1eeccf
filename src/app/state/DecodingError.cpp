/*
 * Builds decoding errors with one factory per kind. Each factory fills only the fields its kind
 * uses and leaves the others empty. The constructor is private, so every error comes from these
 * factories.
 */
#include "app/state/DecodingError.h"

#include <utility>

namespace wyndlark {

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString expectedType, QString key,
                             QString debugDescription)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_expectedType(std::move(expectedType))
    , m_key(std::move(key))
    , m_debugDescription(std::move(debugDescription)) {}

DecodingError DecodingError::typeMismatch(QStringList codingPath, QString expectedType,
                                          const QString& found) {
    // Example: expectedType "Int" and found "a string" give "Expected to decode Int but found a
    // string instead."
    QString debug =
        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(expectedType, found);
    return {
        Kind::typeMismatch, std::move(codingPath), std::move(expectedType), {}, std::move(debug)};
}

DecodingError DecodingError::valueNotFound(QStringList codingPath, QString expectedType) {
    QString debug = QStringLiteral("Expected %1 value but found null instead.").arg(expectedType);
    return {
        Kind::valueNotFound, std::move(codingPath), std::move(expectedType), {}, std::move(debug)};
}

DecodingError DecodingError::keyNotFound(QStringList codingPath, QString key) {
    QString debug = QStringLiteral("No value associated with key %1.").arg(key);
    // The key goes into its own field and into the message, but not into codingPath, which names
    // the object that lacks it.
    return {Kind::keyNotFound, std::move(codingPath), {}, std::move(key), std::move(debug)};
}

DecodingError DecodingError::dataCorrupted(QStringList codingPath, QString description) {
    return {Kind::dataCorrupted, std::move(codingPath), {}, {}, std::move(description)};
}

QString DecodingError::description() const {
    if (m_codingPath.isEmpty()) {
        return m_debugDescription;
    }
    // Example: the path ["presets", "2"] gives "presets.2: " followed by the message. An empty
    // path gives the message alone.
    return m_codingPath.join(QLatin1Char('.')) + QStringLiteral(": ") + m_debugDescription;
}

} // namespace wyndlark
