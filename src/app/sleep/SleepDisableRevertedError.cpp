/*
 * Builds the message for a disable of sleep that read 0 again after the settle delay; the message
 * names that delay and warns that a closed lid would still sleep the machine.
 */
#include "app/sleep/SleepDisableRevertedError.h"

#include "runtime/Text.h"

namespace wyndlark {

QString SleepDisableRevertedError::description() const {
    return QStringLiteral("SleepDisabled read 0 again within ") + text::truncated(settle.count()) +
           QStringLiteral(" s of `pmset -a disablesleep 1`; another process may be resetting it, "
                          "so closing the lid would still sleep this Mac");
}

} // namespace wyndlark
