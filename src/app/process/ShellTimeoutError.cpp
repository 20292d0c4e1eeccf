/*
 * Formats a time-out as the executable, "did not finish within", the time-out through
 * text::truncated, then " s".
 */
#include "app/process/ShellTimeoutError.h"

#include "runtime/Text.h"

namespace wyndlark {

QString ShellTimeoutError::description() const {
    return exe + QStringLiteral(" did not finish within ") + text::truncated(seconds.count()) +
           QStringLiteral(" s");
}

} // namespace wyndlark
