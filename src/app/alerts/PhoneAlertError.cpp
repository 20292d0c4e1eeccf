/*
 * Formats the other case for the log by wrapping its quoted text in other(...).
 */
#include "app/alerts/PhoneAlertError.h"

#include "runtime/Text.h"

namespace wyndlark {

QString PhoneAlertError::Other::description() const {
    return QStringLiteral("other(") + text::quoted(text) + QStringLiteral(")");
}

} // namespace wyndlark
