/*
 * Creates readers over one JSON object and answers the key lookups that the header's templated
 * reads rely on: pathTo builds error paths and contains treats null as missing.
 */
#include "app/state/JsonReader.h"

#include "app/state/JsonCodec.h"

namespace wyndlark {

JsonReader::JsonReader(QJsonObject object, QStringList codingPath)
    : m_object(std::move(object))
    , m_codingPath(std::move(codingPath)) {}

std::expected<JsonReader, DecodingError>
JsonReader::open(const QJsonValue& value, const QStringList& codingPath, const QString& typeName) {
    if (!value.isObject()) {
        return std::unexpected(json::mismatch(value, codingPath, typeName));
    }
    return JsonReader(value.toObject(), codingPath);
}

QStringList JsonReader::pathTo(const QString& key) const {
    QStringList path = m_codingPath;
    path.append(key);
    return path;
}

bool JsonReader::contains(const QString& key) const {
    const auto it = m_object.constFind(key);
    // A key that holds null counts as absent here, so readOr and readIfPresent keep the default
    // for it.
    return it != m_object.constEnd() && !it->isNull();
}

} // namespace wyndlark
