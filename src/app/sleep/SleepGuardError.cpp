#include "app/sleep/SleepGuardError.h"

namespace wyndlark {

QString SleepGuardError::description() const {
    QString text =
        u'`' + command + QStringLiteral("` failed with status ") + QString::number(status);
    const QString output = standardError.trimmed();
    if (output.isEmpty()) {
        return text;
    }
    text += QStringLiteral(": ") + output;
    // Only a refusal by sudo means the rule is missing; pmset's own failures need no installer.
    if (output.contains(QLatin1String("password")) || output.contains(QLatin1String("sudo"))) {
        text += QStringLiteral(" (run scripts/install.sh to install /etc/sudoers.d/wyndlark)");
    }
    return text;
}

} // namespace wyndlark
