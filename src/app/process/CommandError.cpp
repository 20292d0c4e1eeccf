/*
 * Gives a cancelled command's error its text: the executable, then " was cancelled".
 */
#include "app/process/CommandError.h"

namespace wyndlark {

QString CommandCancelledError::description() const {
    return exe + QStringLiteral(" was cancelled");
}

} // namespace wyndlark
