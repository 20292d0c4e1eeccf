/*
 * Hands back the writer's finished object, or the first error kept by put, and builds the per-key
 * coding path that locates such an error.
 */
#include "app/state/JsonWriter.h"

#include <utility>

namespace wyndlark {

JsonWriter::JsonWriter(QStringList codingPath)
    : m_codingPath(std::move(codingPath)) {}

std::expected<QJsonObject, EncodingError> JsonWriter::finish() const {
    if (m_error) {
        return std::unexpected(*m_error);
    }
    return m_object;
}

QStringList JsonWriter::pathTo(const QString& key) const {
    QStringList path = m_codingPath;
    path.append(key);
    return path;
}

} // namespace wyndlark
