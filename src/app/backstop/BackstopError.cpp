/*
 * Gives each of the backstop agent's own refusals its user-facing text. Each text names the
 * script, bundle, file or status involved and appends the underlying reason. ScriptMissing and
 * CannotPin also tell the user to run the install script.
 */
#include "app/backstop/BackstopError.h"

#include "runtime/posix/ErrnoText.h"

namespace wyndlark {

QString BackstopErrorCases::ScriptMissing::description() const {
    return QStringLiteral("backstop.sh is not sealed in the app bundle at ") + script +
           QStringLiteral("; run scripts/install.sh");
}

QString BackstopErrorCases::CannotPin::description() const {
    return QStringLiteral("the recovery agent cannot pin ") + bundle + QStringLiteral(": ") +
           error.description() + QStringLiteral(". Reinstall with scripts/install.sh");
}

QString BackstopErrorCases::NotSerialised::description() const {
    return QStringLiteral("the backstop agent's property list could not be serialised: ") + reason;
}

QString BackstopErrorCases::CandidateNotWritten::description() const {
    return QStringLiteral("could not write ") + candidate + QStringLiteral(": ") + reason;
}

QString BackstopErrorCases::BootstrapFailed::description() const {
    // The status goes in parentheses, and standard error is trimmed so trailing newlines do not
    // end the text.
    return QStringLiteral("launchctl bootstrap failed (") + QString::number(status) +
           QStringLiteral("): ") + standardError.trimmed();
}

QString BackstopErrorCases::NotPublished::description() const {
    // errorNumber is an errno value, turned into text here.
    return QStringLiteral("backstop agent loaded but its plist could not be published to ") +
           plist + QStringLiteral(": ") + runtime::posix::errnoText(errorNumber);
}

} // namespace wyndlark
