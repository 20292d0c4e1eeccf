/*
 * Formats a launch failure as "could not launch <exe>: <underlying>".
 */
#include "app/process/ShellError.h"

namespace wyndlark {

QString ShellError::description() const {
    return QStringLiteral("could not launch ") + exe + QStringLiteral(": ") + underlying;
}

} // namespace wyndlark
