/*
 * Builds the text shown for a helper call that got no answer.
 */
#include "app/sleep/HelperUnreachableError.h"

namespace wyndlark {

QString HelperUnreachableError::description() const {
    return QStringLiteral("the privileged helper is not reachable: ") + reason;
}

} // namespace wyndlark
