/*
 * Builds the one-line text for a child left running after SIGTERM. The text states why it was
 * stopped (its time-out or a cancel) and how long a grace it was given.
 */
#include "app/process/CommandStillRunningError.h"

#include "runtime/Text.h"

namespace wyndlark {

QString CommandStillRunningError::description() const {
    const QString what = reason.kind == Reason::Kind::timeout
                             ? QStringLiteral("did not finish within ") +
                                   text::truncated(reason.seconds.count()) + QStringLiteral(" s")
                             : QStringLiteral("was cancelled");
    // With no command object the text starts with the separating space.
    return (command ? command->description() : QString()) + QLatin1Char(' ') + what +
           QStringLiteral(" and did not stop on SIGTERM within ") + text::truncated(grace.count()) +
           QStringLiteral(" s; it is left running, not killed");
}

} // namespace wyndlark
