/*
 * Holds a refused write's path and reason and builds its message. For example, the path
 * ["presets", "0"] gives "could not encode presets.0: " and the reason.
 */
#include "app/state/EncodingError.h"

#include <utility>

namespace wyndlark {

EncodingError::EncodingError(QStringList codingPath, QString debugDescription)
    : m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription)) {}

QString EncodingError::description() const {
    if (m_codingPath.isEmpty()) {
        return QStringLiteral("could not encode: ") + m_debugDescription;
    }
    return QStringLiteral("could not encode ") + m_codingPath.join(QLatin1Char('.')) +
           QStringLiteral(": ") + m_debugDescription;
}

} // namespace wyndlark
